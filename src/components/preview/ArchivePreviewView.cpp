/*
 * Shows an archive's contents as a flat list with name, size and modified columns, under a
 * one-line summary of item count and total size. Each call to setEntries() replaces everything.
 * Rows are capped at MaximumRows, but the count and total cover every entry, and summary() reads
 * the summary text back.
 */
#include "ArchivePreviewView.h"

#include "platform/ui/Theme.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTreeWidget>
#include <QVBoxLayout>

using platform::Theme;

ArchivePreviewView::ArchivePreviewView(QWidget *parent)
    : QWidget(parent), m_summary(new QLabel(this)), m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("previewArchive"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_summary->setObjectName(QStringLiteral("previewArchiveSummary"));
    m_summary->setContentsMargins(12, 8, 12, 8);
    Theme::applyTextColor(m_summary, Theme::Color::SecondaryText);
    layout->addWidget(m_summary);
    m_list->setObjectName(QStringLiteral("previewArchiveEntries"));
    m_list->setHeaderLabels({tr("Name"), tr("Size"), tr("Modified")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setStretchLastSection(false);
    Theme::applyStyleSheet(m_list, QStringLiteral("QTreeWidget{background:@background;color:@primaryText;}"));
    layout->addWidget(m_list, 1);
}

void ArchivePreviewView::setEntries(const QList<PreviewArchiveEntry> &entries)
{
    m_list->clear();
    const QLocale locale;
    quint64 total = 0;
    QList<QTreeWidgetItem *> items;
    // Reserves no more than MaximumRows, since no more rows are made.
    items.reserve(std::min<qsizetype>(entries.size(), MaximumRows));
    for (const PreviewArchiveEntry &entry : entries) {
        // Every entry adds to the total, including those past the row limit.
        total += entry.size;
        if (items.size() >= MaximumRows)
            continue;
        auto *item = new QTreeWidgetItem;
        item->setText(0, entry.name);
        // Folders show no size text. The raw size is still kept under UserRole as an unsigned
        // 64-bit number.
        item->setText(1, entry.isFolder ? QString() : locale.formattedDataSize(qint64(entry.size)));
        item->setData(1, Qt::UserRole, qulonglong(entry.size));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // A negative modified time leaves the column empty.
        if (entry.modified >= 0)
            item->setText(2, locale.toString(QDateTime::fromSecsSinceEpoch(entry.modified), QLocale::ShortFormat));
        items << item;
    }
    m_list->addTopLevelItems(items);
    // Size and date columns fit their contents, and the name column stretches over the rest.
    m_list->resizeColumnToContents(1);
    m_list->resizeColumnToContents(2);
    // The count is locale-formatted and singular for exactly one entry; zero entries give "0
    // items" and a zero total size.
    QString text = (entries.size() == 1 ? tr("1 item") : tr("%1 items").arg(locale.toString(qlonglong(entries.size())))) +
                   QStringLiteral(", ") + locale.formattedDataSize(qint64(total));
    // The note appears only when entries were left out of the list.
    if (entries.size() > MaximumRows)
        text += tr(" (the first %1 shown)").arg(MaximumRows);
    m_summary->setText(text);
}

QString ArchivePreviewView::summary() const { return m_summary->text(); }
