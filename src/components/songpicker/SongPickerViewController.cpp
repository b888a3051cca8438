/*
 * Shows the songs as checkable rows that loadView builds and rebuild refills from m_songs,
 * m_checked and the search text. Check marks are kept in m_checked by song index rather than by
 * row, so they survive filtering. Every change to the songs, the search or the checks goes through
 * rebuild. done reads m_checked and hands the checked songs to the delegate in library order.
 */
#include "SongPickerViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

SongPickerViewController::SongPickerViewController(QObject *parent) : platform::ViewController(parent)
{
    setModalPresentationStyle(PresentationStyle::FormSheet);
}

void SongPickerViewController::setPrompt(const QString &prompt)
{
    m_prompt = prompt;
    if (m_promptLabel)
        m_promptLabel->setText(prompt);
}

QWidget *SongPickerViewController::loadView()
{
    auto *view = new QWidget;
    platform::Theme::applyStyleSheet(view, QStringLiteral("QWidget{background:@background;color:@primaryText;}"
                                                          "QToolButton{color:@tint;border:none;padding:6px;}"));
    auto *layout = new QVBoxLayout(view);
    auto *bar = new QHBoxLayout;
    auto *cancelButton = new QToolButton(view);
    cancelButton->setText(QStringLiteral("Cancel"));
    connect(cancelButton, &QToolButton::clicked, this, &SongPickerViewController::cancel);
    auto *doneButton = new QToolButton(view);
    doneButton->setText(QStringLiteral("Done"));
    connect(doneButton, &QToolButton::clicked, this, &SongPickerViewController::done);
    m_promptLabel = new QLabel(m_prompt, view);
    m_promptLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(cancelButton);
    bar->addWidget(m_promptLabel, 1);
    bar->addWidget(doneButton);
    layout->addLayout(bar);
    m_searchField = new QLineEdit(view);
    m_searchField->setPlaceholderText(QStringLiteral("Search"));
    m_searchField->setClearButtonEnabled(true);
    connect(m_searchField, &QLineEdit::textChanged, this, &SongPickerViewController::setSearchText);
    layout->addWidget(m_searchField);
    m_list = new QListWidget(view);
    // Each row carries its song index in UserRole, so a toggle updates the right entry whatever
    // the filter hides. In single-pick mode, checking one song unchecks every other checked song
    // through setChecked.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        const int song = item->data(Qt::UserRole).toInt();
        if (song >= 0 && song < m_checked.size())
            m_checked[song] = item->checkState() == Qt::Checked;
        if (!m_multiple && item->checkState() == Qt::Checked)
            for (int i = 0; i < m_checked.size(); ++i)
                if (i != song && m_checked[i])
                    setChecked(i, false);
    });
    layout->addWidget(m_list, 1);
    rebuild();
    return view;
}

void SongPickerViewController::loadLibrary()
{
    QPointer<SongPickerViewController> self(this);
    // The library is read on a worker and the result handed back on the main thread; the guard
    // drops the result if the picker was deleted in the meantime.
    platform::Dispatch::global([self] {
        const QList<platform::MediaItem> songs = platform::MediaLibrary::songs();
        platform::Dispatch::main([self, songs] {
            if (!self)
                return;
            self->setSongs(songs);
            Q_EMIT self->songsLoaded();
        });
    });
}

void SongPickerViewController::setSongs(const QList<platform::MediaItem> &songs)
{
    m_songs = songs;
    // New songs all start unchecked, so checks made on the old list are dropped.
    m_checked = QList<bool>(songs.size(), false);
    rebuild();
}

void SongPickerViewController::setSearchText(const QString &text)
{
    // The filter uses the trimmed text while the field keeps what was typed. Comparing first
    // avoids setting the field again when the change came from the field itself.
    m_search = text.trimmed();
    if (m_searchField && m_searchField->text() != text)
        m_searchField->setText(text);
    rebuild();
}

QList<int> SongPickerViewController::visibleSongs() const
{
    QList<int> shown;
    for (int i = 0; i < m_songs.size(); ++i) {
        const platform::MediaItem &s = m_songs[i];
        // A song is shown when the search is empty, or when its title, artist or album contains
        // the search text, ignoring case.
        if (m_search.isEmpty() || s.title.contains(m_search, Qt::CaseInsensitive)
            || s.artist.contains(m_search, Qt::CaseInsensitive) || s.album.contains(m_search, Qt::CaseInsensitive))
            shown << i;
    }
    return shown;
}

void SongPickerViewController::rebuild()
{
    if (!m_list)
        return;
    // Blocking signals stops the rows created here from firing itemChanged and rewriting
    // m_checked.
    QSignalBlocker block(m_list);
    m_list->clear();
    for (int i : visibleSongs()) {
        const platform::MediaItem &s = m_songs[i];
        QString text = s.title;
        // The one-character pattern drops an empty artist or album: artist "A" with an empty album
        // gives "A", not "A – ".
        const QString detail = QStringList({s.artist, s.album}).filter(QRegularExpression(QStringLiteral("."))).join(QStringLiteral(" – "));
        if (!detail.isEmpty())
            text += QStringLiteral("\n") + detail;
        if (!s.hasAsset())
            text += QStringLiteral("\n(not on this device)");
        auto *item = new QListWidgetItem(text, m_list);
        item->setData(Qt::UserRole, i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Checks come from m_checked, so a song checked before a search keeps its mark when it is
        // shown again.
        item->setCheckState(m_checked.value(i) ? Qt::Checked : Qt::Unchecked);
    }
}

void SongPickerViewController::setChecked(int song, bool checked)
{
    if (song < 0 || song >= m_checked.size())
        return;
    m_checked[song] = checked;
    rebuild();
}

void SongPickerViewController::done()
{
    QList<platform::MediaItem> picked;
    // Picked songs follow the library order, not the order in which they were checked.
    for (int i = 0; i < m_songs.size(); ++i)
        if (m_checked.value(i))
            picked << m_songs[i];
    if (m_delegate)
        m_delegate->songPickerDidPick(this, picked);
}

void SongPickerViewController::cancel()
{
    if (m_delegate)
        m_delegate->songPickerDidCancel(this);
}
