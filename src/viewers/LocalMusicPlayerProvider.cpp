/*
 * Feeds a music player screen with track data from a list of audio file items, and drives one
 * AudioPlayer for the selected track, rebuilding it whenever the track changes. Delegate callbacks
 * turn the screen's play, pause, seek and drag into player calls. The end-of-track handler picks
 * what plays next from the shuffle and repeat settings. Trimming asks whether to replace the
 * source or save a new track, then exports the marked range to m4a with an AssetExportSession. For
 * a replacement, the export is renamed over the source off the main thread, after which the tags
 * and the player are reloaded.
 */
#include "LocalMusicPlayerProvider.h"

#include "components/musicplayer/MusicPlayerViewController.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/AssetExportSession.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "vocabulary/BVCoordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

using platform::AssetExportSession;
using platform::AudioPlayer;
using platform::Error;

LocalMusicPlayerProvider::LocalMusicPlayerProvider(std::vector<AudioFileItem> files, const QString &folderPath,
                                                   qint64 selectedIndex, QObject *parent)
    : QObject(parent), m_soundFiles(std::move(files)), m_soundFilesPath(folderPath), m_selectedIndex(selectedIndex)
{
    // A player is made only for an in-range index. A failure is logged and kept in m_lastError so
    // that playerDidStartPlaying can show its reason later.
    if (m_selectedIndex >= 0 && m_selectedIndex < qint64(m_soundFiles.size())) {
        const Error error = makePlayer(int(m_selectedIndex));
        if (error) {
            qWarning().noquote() << error.description;
            m_lastError = error;
        }
    }
}

LocalMusicPlayerProvider::~LocalMusicPlayerProvider() = default;

Error LocalMusicPlayerProvider::makePlayer(int index)
{
    // The old player is released before the new one is made. On failure m_audioPlayer stays null,
    // which the delegate methods check before each use.
    m_audioPlayer.reset();
    Error error;
    m_audioPlayer = AudioPlayer::create(m_soundFiles[size_t(index)].path(), &error);
    if (!m_audioPlayer)
        return error;
    connect(m_audioPlayer.get(), &AudioPlayer::finishedPlaying, this,
            &LocalMusicPlayerProvider::audioPlayerDidFinishPlaying);
    return {};
}

void LocalMusicPlayerProvider::showError(const QString &text)
{
    BVCoordinator::shared()->showMessage(m_controller, QStringLiteral("Error"), text);
}

// Tracks longer than RingtoneMaximum cannot be offered as m4r. This list and saveTypeDescriptions
// must keep the same order and length, because the save screen is given both together.
QStringList LocalMusicPlayerProvider::saveTypes(double seconds)
{
    if (seconds > MusicPlayerViewController::RingtoneMaximum)
        return {QStringLiteral("m4a")};
    return {QStringLiteral("m4a"), QStringLiteral("m4r")};
}

QStringList LocalMusicPlayerProvider::saveTypeDescriptions(double seconds)
{
    if (seconds > MusicPlayerViewController::RingtoneMaximum)
        return {QStringLiteral("m4a, Music File")};
    return {QStringLiteral("m4a, Music File"), QStringLiteral("m4r, Ringtone")};
}

// --- data source ---

QString LocalMusicPlayerProvider::albumForTrack(MusicPlayerViewController *, int t)
{
    // Each of these per-track getters answers an out-of-range index with an empty value: an empty
    // string, a length of 0, or a null image.
    return t >= 0 && t < int(m_soundFiles.size()) ? m_soundFiles[size_t(t)].album() : QString();
}
QString LocalMusicPlayerProvider::artistForTrack(MusicPlayerViewController *, int t)
{
    return t >= 0 && t < int(m_soundFiles.size()) ? m_soundFiles[size_t(t)].artist() : QString();
}
QString LocalMusicPlayerProvider::titleForTrack(MusicPlayerViewController *, int t)
{
    return t >= 0 && t < int(m_soundFiles.size()) ? m_soundFiles[size_t(t)].title() : QString();
}
double LocalMusicPlayerProvider::lengthForTrack(MusicPlayerViewController *, int t)
{
    return t >= 0 && t < int(m_soundFiles.size()) ? m_soundFiles[size_t(t)].duration() : 0;
}
int LocalMusicPlayerProvider::numberOfTracks(MusicPlayerViewController *) { return int(m_soundFiles.size()); }
void LocalMusicPlayerProvider::artworkForTrack(MusicPlayerViewController *, int t,
                                               std::function<void(const QImage &)> receive)
{
    // receive is called at once, on the calling thread.
    if (receive)
        receive(t >= 0 && t < int(m_soundFiles.size()) ? m_soundFiles[size_t(t)].coverImage() : QImage());
}
double LocalMusicPlayerProvider::currentPlaybackPosition(MusicPlayerViewController *)
{
    return m_audioPlayer ? m_audioPlayer->currentTime() : 0;
}
QString LocalMusicPlayerProvider::filePathForTrack(MusicPlayerViewController *, int t)
{
    return t >= 0 && t < int(m_soundFiles.size()) ? m_soundFiles[size_t(t)].path() : QString();
}

// --- delegate ---

void LocalMusicPlayerProvider::playerDidStartPlaying(MusicPlayerViewController *player)
{
    if (!m_audioPlayer) {
        qWarning() << "Cannot play";
        // m_lastError holds the reason from the last failed makePlayer, if there was one.
        showError(QStringLiteral("%1\n%2").arg(QStringLiteral("Cannot play this file."), m_lastError.description));
        return;
    }
    m_audioPlayer->play();
    // Without a sound device the track still runs, silently: say so on screen.
    if (player)
        player->setStatusText(m_audioPlayer->hasOutputDevice() ? QString() : m_audioPlayer->outputDescription());
}

void LocalMusicPlayerProvider::playerDidStopPlaying(MusicPlayerViewController *)
{
    if (m_audioPlayer)
        m_audioPlayer->pause();
}

void LocalMusicPlayerProvider::playerDidSeekToPosition(MusicPlayerViewController *, double position)
{
    if (m_audioPlayer)
        m_audioPlayer->setCurrentTime(position);
}

void LocalMusicPlayerProvider::playerDidChangeTrack(MusicPlayerViewController *, int track)
{
    // An invalid track is ignored, and the current player stays as it is.
    if (track < 0 || track >= int(m_soundFiles.size()))
        return;
    // Whether playback was running is read before stop, so the new track resumes only if the old
    // one was playing.
    const bool wasPlaying = m_audioPlayer && m_audioPlayer->isPlaying();
    if (m_audioPlayer)
        m_audioPlayer->stop();
    m_selectedIndex = track;
    const Error error = makePlayer(track);
    if (error) {
        qWarning().noquote() << error.description;
        m_lastError = error;
        // After a failure the player is null, so a later play request shows this error again.
        showError(QStringLiteral("%1\n%2").arg(QStringLiteral("Cannot play this file."), error.description));
        return;
    }
    if (wasPlaying)
        m_audioPlayer->play();
}

void LocalMusicPlayerProvider::playerEditBeganDrag(MusicPlayerViewController *)
{
    // Remembers whether playback was running during the drag, so that playerEditEndedDrag resumes
    // only in that case.
    m_wasPlaying = m_audioPlayer && m_audioPlayer->isPlaying();
    if (m_wasPlaying)
        m_audioPlayer->pause();
}

void LocalMusicPlayerProvider::playerEditEndedDrag(MusicPlayerViewController *)
{
    if (m_wasPlaying && m_audioPlayer)
        m_audioPlayer->play();
    m_wasPlaying = false;
}

void LocalMusicPlayerProvider::playerDidSaveCut(MusicPlayerViewController *, double start, double end)
{
    // The markers are kept as float seconds and used later by the export's time range.
    m_startMarker = float(start);
    m_endMarker = float(end);
    askTrimType();
}

// --- end of a track ---

void LocalMusicPlayerProvider::audioPlayerDidFinishPlaying(bool successfully)
{
    if (!successfully)
        qWarning() << "Playback finished unsuccessfully";
    MusicPlayerViewController *screen = m_controller;
    if (!screen)
        return;
    screen->stop();
    const int count = int(m_soundFiles.size());
    if (screen->shuffle()) {
        int index = 0;
        // Needs more than one track; otherwise the loop could never find an index different from
        // the current one. Worked example: with 3 tracks and track 1 playing, it repeats until it
        // draws 0 or 2.
        if (count > 1) {
            do
                index = std::rand() % count;
            while (index == m_selectedIndex);
        }
        // A single track is simply played again.
        screen->playTrack(index, 0);
        return;
    }
    switch (screen->repeatMode()) {
    case MusicPlayerViewController::RepeatDefault:
    case MusicPlayerViewController::RepeatNone:
        // Without repeat, playback stops after the last track or while the screen is editing.
        if (screen->isEditing() || m_selectedIndex >= count - 1)
            return;
        screen->next();
        screen->play();
        break;
    case MusicPlayerViewController::RepeatOne:
        screen->play();
        break;
    case MusicPlayerViewController::RepeatAll:
        // After the last track, playback wraps to track 0.
        if (m_selectedIndex >= count - 1) {
            m_selectedIndex = 0;
            screen->playTrack(0, 0);
        } else {
            screen->next();
            screen->play();
        }
        break;
    default:
        break;
    }
}

// --- trim ---

void LocalMusicPlayerProvider::askTrimType()
{
    // Tablets get a centred alert; other devices get an action sheet.
    const auto style = platform::Device::idiom() == platform::Device::Idiom::Pad ? platform::AlertController::Style::Alert
                                                                                 : platform::AlertController::Style::ActionSheet;
    auto *alert = new platform::AlertController(QString(), QString(), style);
    alert->addAction(QStringLiteral("Cancel"), platform::AlertAction::Style::Cancel);
    QPointer<LocalMusicPlayerProvider> self(this);
    alert->addAction(QStringLiteral("Trim Source"), platform::AlertAction::Style::Default, [self](platform::AlertAction *) {
        if (self)
            self->saveCut(false);
    });
    alert->addAction(QStringLiteral("Save as New Track"), platform::AlertAction::Style::Default,
                     [self](platform::AlertAction *) {
                         if (self)
                             self->saveCut(true);
                     });
    // The alert is freed when there is no screen to show it on or showing it fails.
    if (!m_controller || !m_controller->present(alert, true))
        alert->deleteLater();
}

void LocalMusicPlayerProvider::saveCut(bool newTrack)
{
    m_newTrack = newTrack;
    if (!m_audioPlayer) {
        showError(QStringLiteral("Cannot edit this track."));
        return;
    }
    if (m_controller)
        m_sourceFile = m_soundFiles[size_t(std::clamp<qint64>(m_controller->currentTrack(), 0, qint64(m_soundFiles.size()) - 1))];
    else
        m_sourceFile = m_soundFiles[size_t(m_selectedIndex)];
    if (m_controller)
        m_controller->pause();
    const QFileInfo source(m_sourceFile->path());
    // A new track goes through the save screen, which calls saveFileDetails with the chosen path.
    // m4r is offered only when the cut is short enough. The cloud flag is set when the source lies
    // under the mobile documents folder.
    if (newTrack) {
        const double length = double(m_endMarker) - double(m_startMarker);
        const QString cloud = platform::AppHome::mobileDocuments();
        platform::NavigationController *navigation = SaveTableViewController::instantiateNavigation(
            {saveTypes(length), saveTypeDescriptions(length), source.fileName(), source.absolutePath(),
             source.absoluteFilePath().startsWith(cloud + QLatin1Char('/')), this});
        if (navigation && (!m_controller || !m_controller->present(navigation, true)))
            navigation->deleteLater();
        return;
    }
    if (m_controller)
        m_controller->stop();
    // Replacing exports into the temporary directory under the source's name. replaceItem then
    // moves that file over the source.
    exportCut(QDir(platform::AppHome::temporaryDirectory()).filePath(source.fileName()));
}

void LocalMusicPlayerProvider::saveFileDetails(SaveTableViewController *, const std::optional<QString> &file)
{
    // No path means the save screen gave none, and nothing is exported.
    if (file)
        exportCut(*file);
}

void LocalMusicPlayerProvider::exportCut(const QString &targetPath)
{
    // Only one export runs at a time. m_export stays set until finishExport clears it.
    if (!m_sourceFile || m_export)
        return;
    QDir().mkpath(QFileInfo(targetPath).absolutePath());
    // Clears the target path so the export starts with no file there.
    QFile::remove(targetPath);
    m_export = std::make_unique<AssetExportSession>(m_sourceFile->path(), AssetExportSession::Preset::AppleM4A);
    m_export->setOutputFileType(AssetExportSession::FileTypeAppleM4A);
    m_export->setOutputPath(targetPath);
    m_export->setTimeRange(m_startMarker, m_endMarker);
    QPointer<LocalMusicPlayerProvider> self(this);
    AssetExportSession *session = m_export.get();
    const bool replace = !m_newTrack;
    const QString sourcePath = m_sourceFile->path();
    // The raw session pointer stays valid because m_export owns the session until finishExport
    // resets it on the main thread.
    m_export->exportAsynchronously([self, session, replace, sourcePath, targetPath] {
        const bool completed = session->status() == AssetExportSession::Status::Completed;
        Error error = session->error();
        // The replacement runs here, off the main thread.
        if (completed && replace)
            error = replaceItem(sourcePath, targetPath);
        // Hands the result back to the main thread. self guards against the provider having been
        // destroyed in the meantime.
        platform::Dispatch::main([self, completed, error, targetPath] {
            if (self)
                self->finishExport(completed, error, targetPath);
        });
    });
}

void LocalMusicPlayerProvider::finishExport(bool completed, const Error &error, const QString &target)
{
    if (m_export) {
        // Waits for the session to be fully done before it is destroyed.
        m_export->waitUntilFinished();
        m_export.reset();
    }
    if (!completed) {
        qWarning().noquote() << "Track Save Failed" << error.description;
        Q_EMIT exportFinished(false);
        return;
    }
    qInfo() << "Track Saved";
    if (m_newTrack) {
        Q_EMIT exportFinished(true);
        return;
    }
    // The replacement failed after a good export, so the trimmed file is left at the temporary
    // path named in the message.
    if (error) {
        qWarning().noquote() << error.description;
        showError(QStringLiteral("The trimmed audio could not replace the track; the track is unchanged and the trimmed "
                                 "audio is kept at \"%1\".\n%2")
                      .arg(target, error.description));
        Q_EMIT exportFinished(false);
        return;
    }
    // The track's file now holds the cut: read it again and reload it.
    for (AudioFileItem &item : m_soundFiles)
        if (item.path() == m_sourceFile->path())
            item.reloadTags();
    // The player is rebuilt only when the selected track is the replaced file, so that it plays
    // the new content.
    if (m_selectedIndex >= 0 && m_selectedIndex < qint64(m_soundFiles.size())
        && m_soundFiles[size_t(m_selectedIndex)].path() == m_sourceFile->path()) {
        if (Error e = makePlayer(int(m_selectedIndex)))
            m_lastError = e;
    }
    if (m_controller)
        m_controller->reloadCurrentTrack();
    Q_EMIT exportFinished(true);
}

// target is the source track and replacement the exported file. A plain rename works when both are
// on the same file system.
Error LocalMusicPlayerProvider::replaceItem(const QString &target, const QString &replacement)
{
    const QByteArray to = QFile::encodeName(target), from = QFile::encodeName(replacement);
    if (std::rename(from.constData(), to.constData()) == 0)
        return {};
    const int err = errno;
    // EXDEV means the two paths are on different file systems. Any other error is returned as it
    // is.
    if (err != EXDEV)
        return Error::fromErrno(err, QStringLiteral("\"%1\" could not be replaced").arg(QFileInfo(target).fileName()));
    // Another file system: copy next to the target first, then rename over it.
    const QString sibling = QFileInfo(target).absolutePath() + QStringLiteral("/.%1.%2.part")
                                                                   .arg(QFileInfo(target).fileName(),
                                                                        QUuid::createUuid().toString(QUuid::Id128));
    // If the copy fails, the partial sibling is removed and the target is left untouched.
    if (!QFile::copy(replacement, sibling)) {
        QFile::remove(sibling);
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                           QStringLiteral("\"%1\" could not be replaced: the new audio cannot be written beside it.")
                               .arg(QFileInfo(target).fileName()));
    }
    const QByteArray siblingName = QFile::encodeName(sibling);
    // A failed final rename also removes the sibling, leaving the target as it was.
    if (std::rename(siblingName.constData(), to.constData()) != 0) {
        const int e = errno;
        QFile::remove(sibling);
        return Error::fromErrno(e, QStringLiteral("\"%1\" could not be replaced").arg(QFileInfo(target).fileName()));
    }
    // After a successful swap, the exported temporary file is no longer needed.
    QFile::remove(replacement);
    return {};
}
