#pragma once

#include "activities/SaveTableViewController.h"
#include "components/musicplayer/AudioFileItem.h"
#include "components/musicplayer/MusicPlayerInterfaces.h"
#include "components/musicplayer/MusicPlayerViewController.h"
#include "platform/foundation/Error.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class AssetExportSession;
class AudioPlayer;
} // namespace platform

/*
 * Feeds the music player screen from local files: the tracks' tags, one
 * audio player for the selected track, what follows the end of a track
 * (shuffle, then the repeat mode), and the screen's trim: the cut between the
 * markers is encoded as AAC and either replaces the source ("Trim Source":
 * the source's name keeps the new audio, the track reloads with its new
 * length) or is saved as a new file through the save screen ("Save as New
 * Track"; "m4r, Ringtone" is offered when the cut lasts 40 s or less).
 *
 * Replacing the source is atomic: the cut is renamed over the source, so a
 * failure leaves the source in place (and the cut in the temporary folder)
 * and the user is told. Main thread only; exports run on a worker.
 */
class LocalMusicPlayerProvider : public QObject,
                                 public MusicPlayerDataSource,
                                 public MusicPlayerDelegate,
                                 public SaveTableViewDelegate {
    Q_OBJECT
public:
    LocalMusicPlayerProvider(std::vector<AudioFileItem> files, const QString &folderPath, qint64 selectedIndex,
                             QObject *parent = nullptr);
    ~LocalMusicPlayerProvider() override;

    qint64 selectedIndex() const { return m_selectedIndex; }
    const std::vector<AudioFileItem> &soundFiles() const { return m_soundFiles; }
    QString soundFilesPath() const { return m_soundFilesPath; }
    platform::AudioPlayer *audioPlayer() const { return m_audioPlayer.get(); }
    platform::Error lastError() const { return m_lastError; }
    bool newTrack() const { return m_newTrack; }
    float vocalStartMarker() const { return m_startMarker; }
    float vocalEndMarker() const { return m_endMarker; }
    MusicPlayerViewController *controller() const { return m_controller; }
    void setController(MusicPlayerViewController *controller) { m_controller = controller; }
    bool wasPlaying() const { return m_wasPlaying; }

    // The save screen's types for a cut of `seconds`, and their descriptions.
    static QStringList saveTypes(double seconds);
    static QStringList saveTypeDescriptions(double seconds);
    // Puts `replacement` in the place of `target` in one step; on failure
    // both stay where they were, and the error says why.
    static platform::Error replaceItem(const QString &target, const QString &replacement);

    // What the audio player's end of a track sets off.
    void audioPlayerDidFinishPlaying(bool successfully);
    // The trim-type question and its two answers.
    void askTrimType();
    void saveCut(bool newTrack);
    void exportCut(const QString &targetPath);
    // The export running now, if any.
    bool isExporting() const { return m_export != nullptr; }

    // Data source.
    QString albumForTrack(MusicPlayerViewController *, int track) override;
    QString artistForTrack(MusicPlayerViewController *, int track) override;
    QString titleForTrack(MusicPlayerViewController *, int track) override;
    double lengthForTrack(MusicPlayerViewController *, int track) override;
    int numberOfTracks(MusicPlayerViewController *) override;
    void artworkForTrack(MusicPlayerViewController *, int track, std::function<void(const QImage &)> receive) override;
    double currentPlaybackPosition(MusicPlayerViewController *) override;
    QString filePathForTrack(MusicPlayerViewController *, int track) override;
    // Delegate.
    void playerDidStartPlaying(MusicPlayerViewController *) override;
    void playerDidStopPlaying(MusicPlayerViewController *) override;
    void playerDidSeekToPosition(MusicPlayerViewController *, double position) override;
    void playerDidChangeTrack(MusicPlayerViewController *, int track) override;
    void playerEditBeganDrag(MusicPlayerViewController *) override;
    void playerEditEndedDrag(MusicPlayerViewController *) override;
    void playerDidSaveCut(MusicPlayerViewController *, double start, double end) override;
    // Save screen.
    void saveFileDetails(SaveTableViewController *screen, const std::optional<QString> &file) override;

Q_SIGNALS:
    // An export ended (after the source was replaced, for a trim of the source).
    void exportFinished(bool saved);

private:
    platform::Error makePlayer(int index);
    void showError(const QString &text);
    void finishExport(bool completed, const platform::Error &error, const QString &target);

    std::vector<AudioFileItem> m_soundFiles;
    QString m_soundFilesPath;
    qint64 m_selectedIndex = 0;
    bool m_wasPlaying = false;
    platform::Error m_lastError;
    bool m_newTrack = false;
    float m_startMarker = 0;
    float m_endMarker = 0;
    std::unique_ptr<platform::AudioPlayer> m_audioPlayer;
    QPointer<MusicPlayerViewController> m_controller;
    std::optional<AudioFileItem> m_sourceFile;
    std::unique_ptr<platform::AssetExportSession> m_export;
};
