#pragma once

#include "components/musicplayer/AudioRecorderViewController.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class BVTableSender;

/*
 * A voice memo recorded into a folder browser's folder: the recorder
 * (cropping allowed) is presented over the browser; a finished recording is
 * named through the coordinator's "Save Voice Memo As" prompt (suggested
 * "Voice Memo.m4a" in the folder) and moved there, marked for the browser,
 * and announced as an imported medium. Cancelling the prompt keeps nothing;
 * a crop replaces the recording atomically. The object lives as long as its
 * recorder screen.
 */
class VoiceMemoRecording : public QObject, private AudioRecorderDelegate {
    Q_OBJECT
public:
    // Presents the recorder over `browser`'s screen; nothing when it cannot.
    static VoiceMemoRecording *recordAction(BVTableSender *browser);

    AudioRecorderViewController *recorder() const { return m_recorder; }
    QUrl suggestedUrl(const QString &recordingPath) const;

Q_SIGNALS:
    // The memo was saved at `path`, or not (cancelled or failed: empty).
    void finished(const QString &path);

private:
    VoiceMemoRecording(BVTableSender *browser, AudioRecorderViewController *recorder);
    void audioRecorderDidFinish(AudioRecorderViewController *recorder, const QString &path) override;
    void audioRecorderDidCancel(AudioRecorderViewController *recorder) override;
    void audioRecorderCropperDidFinish(AudioRecorderViewController *recorder, const QString &recordingPath,
                                       const QString &croppedPath) override;
    void save(const QString &recordingPath, const QUrl &target);

    BVTableSender *m_browser;
    QUrl m_folder;
    QPointer<QObject> m_browserScreen;
    QPointer<AudioRecorderViewController> m_recorder;
};
