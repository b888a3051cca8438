#pragma once

#include "platform/media/MediaLibrary.h"
#include "platform/ui/ViewController.h"

class QLabel;
class QLineEdit;
class QListWidget;
class SongPickerViewController;

class SongPickerDelegate {
public:
    virtual ~SongPickerDelegate() = default;
    // The chosen songs, in the order of the list.
    virtual void songPickerDidPick(SongPickerViewController *picker, const QList<platform::MediaItem> &items) = 0;
    virtual void songPickerDidCancel(SongPickerViewController *picker) = 0;
};

/*
 * Picks songs from the music library: a prompt, a search field that filters
 * by title, artist and album, and a list in which several songs can be
 * checked; "Done" hands the checked ones over. Songs whose file is missing
 * are shown as such but can be picked. The library is read on a worker.
 */
class SongPickerViewController : public platform::ViewController {
    Q_OBJECT
public:
    explicit SongPickerViewController(QObject *parent = nullptr);

    void setDelegate(SongPickerDelegate *delegate) { m_delegate = delegate; }
    void setPrompt(const QString &prompt);
    void setAllowsPickingMultipleItems(bool allows) { m_multiple = allows; }
    // Reads the library (on a worker); songsLoaded() follows.
    void loadLibrary();
    void setSongs(const QList<platform::MediaItem> &songs);
    QList<platform::MediaItem> songs() const { return m_songs; }

    void setSearchText(const QString &text);
    // Indexes into songs() of the rows shown now.
    QList<int> visibleSongs() const;
    void setChecked(int song, bool checked);
    void done();
    void cancel();

Q_SIGNALS:
    void songsLoaded();

protected:
    QWidget *loadView() override;

private:
    void rebuild();

    SongPickerDelegate *m_delegate = nullptr;
    QString m_prompt;
    bool m_multiple = true;
    QList<platform::MediaItem> m_songs;
    QList<bool> m_checked;
    QString m_search;
    QLabel *m_promptLabel = nullptr;
    QLineEdit *m_searchField = nullptr;
    QListWidget *m_list = nullptr;
};
