/*
 * Records a voice memo over a folder browser and files it into that browser's folder. recordAction
 * builds the recorder and this object, which makes itself the recorder's delegate and, as the
 * recorder's child, lives and dies with it until a recording finishes. It then detaches from the
 * recorder and asks for a name. save moves the file into place, marks it and posts MediaImported;
 * every answer to the prompt ends in finished and self-deletion.
 */
#include "VoiceMemoRecording.h"

#include "LocalMusicPlayerProvider.h"

#include "platform/foundation/Dispatch.h"
#include "vocabulary/BVCoordinator.h"
#include "vocabulary/BVTableSender.h"
#include "vocabulary/Notifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

VoiceMemoRecording *VoiceMemoRecording::recordAction(BVTableSender *browser)
{
    if (!browser || !browser->senderScreen())
        return nullptr;
    auto *recorder = new AudioRecorderViewController(true);
    auto *memo = new VoiceMemoRecording(browser, recorder);
    // The memo is the recorder's child, so deleting the recorder when it cannot be presented also
    // deletes the memo.
    if (!browser->senderScreen()->present(recorder, true)) {
        recorder->deleteLater();
        return nullptr;
    }
    return memo;
}

VoiceMemoRecording::VoiceMemoRecording(BVTableSender *browser, AudioRecorderViewController *recorder)
    : QObject(recorder), m_browser(browser), m_folder(browser->path()), m_browserScreen(browser->senderScreen()),
      m_recorder(recorder)
{
    recorder->setDelegate(this);
}

QUrl VoiceMemoRecording::suggestedUrl(const QString &recordingPath) const
{
    const QString folder = m_folder.toLocalFile();
    // Example: folder "/Docs" and recording "/tmp/rec.m4a" give "/Docs/Voice Memo.m4a"; the suffix
    // follows the recording, so one without an extension gives "Voice Memo.".
    return QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("Voice Memo.%1").arg(QFileInfo(recordingPath).suffix())));
}

void VoiceMemoRecording::audioRecorderDidFinish(AudioRecorderViewController *recorder, const QString &path)
{
    const QUrl suggested = suggestedUrl(path);
    // The object outlives the recorder's dismissal only until the answer: keep it.
    setParent(nullptr);
    recorder->dismiss(true);
    // The prompt holds `this`, which now has no parent; only the deleteLater at the end of the
    // completion frees it.
    platform::Dispatch::main([this, path, suggested] {
        BVCoordinator::shared()->getDocumentName(
            QStringLiteral("Save Voice Memo As"), QString(), suggested, QStringLiteral("Save"),
            m_browserScreen.data(), [this, path](const QUrl &url) {
                if (url.isValid() && !url.isEmpty())
                    save(path, url);
                else {
                    QFile::remove(path); // cancelled: nothing is kept
                    Q_EMIT finished(QString());
                }
                deleteLater();
            });
    });
}

void VoiceMemoRecording::save(const QString &recordingPath, const QUrl &target)
{
    const QString destination = target.toLocalFile();
    // QFile::rename and QFile::copy both refuse to overwrite, so an existing destination leaves
    // the recording in place and reports the error; copy-then-remove is tried only when nothing is
    // at the destination yet.
    bool moved = QFile::rename(recordingPath, destination);
    if (!moved && !QFileInfo::exists(destination) && QFile::copy(recordingPath, destination)) {
        QFile::remove(recordingPath);
        moved = true;
    }
    if (!moved) {
        BVCoordinator::shared()->hideHUD(nullptr);
        BVCoordinator::shared()->showMessage(m_browserScreen ? m_browser->senderScreen() : nullptr, QStringLiteral("Error"),
                                             QStringLiteral("The voice memo could not be saved as \"%1\".")
                                                 .arg(QFileInfo(destination).fileName()));
        Q_EMIT finished(QString());
        return;
    }
    BVCoordinator::shared()->scrollTableToFile(destination);
    // The import notice is posted only while the browser's screen still exists, since
    // notificationObject asks the browser for that screen.
    if (m_browserScreen)
        BatchActionFinished::post(m_browser->notificationObject(), BatchAction::MediaImported);
    Q_EMIT finished(destination);
}

void VoiceMemoRecording::audioRecorderDidCancel(AudioRecorderViewController *recorder) { recorder->dismiss(true); }

void VoiceMemoRecording::audioRecorderCropperDidFinish(AudioRecorderViewController *, const QString &recordingPath,
                                                       const QString &croppedPath)
{
    if (platform::Error error = LocalMusicPlayerProvider::replaceItem(recordingPath, croppedPath))
        qWarning().noquote() << error.description;
}
