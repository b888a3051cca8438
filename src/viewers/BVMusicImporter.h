#pragma once

#include "components/songpicker/SongPickerViewController.h"
#include "platform/media/MediaLibrary.h"
#include "vocabulary/BVTableSender.h"

#include <QObject>
#include <QPointer>

#include <memory>

/*
 * Imports songs of the music library into the folder a browser shows. The
 * person picks songs in the song picker; each is exported without
 * re-encoding (MP3 into a QuickTime container but named ".mp3", anything
 * else into ".m4a") and moved into the folder under its title, made safe as
 * a file name and made free with " 1", " 2", ... One song after the other
 * runs on a background queue behind the progress overlay, whose cancel stops
 * the run before the next song. More than ten songs are confirmed first. A
 * song that is not on the device, or whose export fails, is reported and
 * skipped. The end marks the last file written and announces a batch of
 * created items.
 */
class BVMusicImporter : public QObject, private SongPickerDelegate {
    Q_OBJECT
public:
    static constexpr int QuestionAbove = 10;

    explicit BVMusicImporter(QObject *parent = nullptr);
    ~BVMusicImporter() override;

    // Presents the song picker over the browser's screen.
    void chooseSongs(BVTableSender *browser);
    SongPickerViewController *picker() const { return m_picker; }
    // What the picker's answer starts (after the picker is dismissed).
    void importItems(BVTableSender *browser, const QList<platform::MediaItem> &items);
    bool isRunning() const;

    // A song title as a file name in a folder: path separators and NUL
    // replaced, "." and ".." and empty titles given a default name, long
    // titles shortened to fit.
    static QString safeFileName(const QString &title);
    // `fileName` in `folder` when free, else with " 1", " 2", ... before the extension.
    static QString freePath(const QString &folder, const QString &fileName);

Q_SIGNALS:
    // The run ended; `lastPath` is the last file written (empty when none).
    void runFinished(const QString &lastPath);

private:
    struct Run;
    void songPickerDidPick(SongPickerViewController *picker, const QList<platform::MediaItem> &items) override;
    void songPickerDidCancel(SongPickerViewController *picker) override;

    BVTableSender::Weak m_browser; // the browser the picker was opened for
    QPointer<SongPickerViewController> m_picker;
    std::shared_ptr<Run> m_run;
};
