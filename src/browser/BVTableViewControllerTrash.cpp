// Local deletions through the desktop's Trash: the question, the notice with
// Undo after a move to the Trash, and putting the last deletion back.
#include "BVTableViewController.h"

#include "vocabulary/BVCoordinator.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Trash.h"
#include "platform/ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using platform::L;

namespace {

// The last move to the Trash, whichever browser made it: what Undo puts back.
QList<platform::Trash::Item> &lastTrashed()
{
    // Shared by every browser for the life of the process. Each move to the Trash replaces it, so
    // Undo only reaches the latest move.
    static QList<platform::Trash::Item> items;
    return items;
}

// How long the notice stays before its timer deletes it.
constexpr int NoticeSeconds = 8;

} // namespace

// With more than one entry the question gives the count, otherwise it names the first entry's
// title, so the caller must pass at least one entry.
QString BVTableViewController::trashQuestion(const QList<FileInfoPtr> &entries)
{
    if (entries.size() > 1)
        return platform::stringWithFormat(L("Move %@ items to the Trash?"), {QString::number(entries.size())});
    return platform::stringWithFormat(L("Move %@ to the Trash?"), {entries.first()->title()});
}

bool BVTableViewController::canUndoDeletion() { return !lastTrashed().isEmpty(); }

void BVTableViewController::rememberTrashed(const QList<platform::Trash::Item> &items)
{
    // Whatever an earlier move left here is dropped, even if it was never undone.
    lastTrashed() = items;
    showTrashNotice(int(items.size()));
}

void BVTableViewController::showTrashNotice(int count)
{
    // Without a view there is nowhere to show the notice, but the items are already remembered, so
    // canUndoDeletion still holds.
    if (!isViewLoaded())
        return;
    // Any notice still on screen goes first, so a browser shows at most one.
    delete m_trashNotice;
    auto *notice = new QFrame(view());
    notice->setObjectName(QStringLiteral("trashNotice"));
    platform::Theme::applyStyleSheet(notice, QStringLiteral("QFrame#trashNotice{background:@cardBackground;"
                                                            "border:1px solid @separator;border-radius:10px;}"
                                                            "QLabel{color:@primaryText;}"));
    auto *row = new QHBoxLayout(notice);
    row->setContentsMargins(14, 6, 8, 6);
    auto *label = new QLabel(count == 1 ? L("Moved to the Trash")
                                        : platform::stringWithFormat(L("%@ items moved to the Trash"),
                                                                     {QString::number(count)}),
                             notice);
    auto *undo = new QPushButton(L("Undo"), notice);
    undo->setObjectName(QStringLiteral("undoButton"));
    undo->setCursor(Qt::PointingHandCursor);
    row->addWidget(label, 1);
    row->addWidget(undo);
    const QPointer<BVTableViewController> self(this);
    connect(undo, &QPushButton::clicked, this, [self] {
        if (self)
            self->undoLastDeletion();
    });
    // The width is at least the smaller of 360 and the view's width less 24. For a view 500 wide
    // it is 360 at x = 70; the notice sits 12 px above the bottom.
    const QSize size = notice->sizeHint().expandedTo(QSize(qMin(360, view()->width() - 24), 0));
    notice->setGeometry(QRect(QPoint((view()->width() - size.width()) / 2, view()->height() - size.height() - 12), size));
    notice->show();
    notice->raise();
    m_trashNotice = notice;
    // The notice is the timer's context, so deleting it earlier also drops the timer.
    QTimer::singleShot(NoticeSeconds * 1000, notice, [notice] { notice->deleteLater(); });
}

bool BVTableViewController::undoLastDeletion()
{
    // The record is emptied before anything is restored, so a second Undo finds nothing and
    // returns false.
    const QList<platform::Trash::Item> items = std::exchange(lastTrashed(), {});
    delete m_trashNotice;
    if (items.isEmpty())
        return false;
    // Each item comes back by a rename on its own volume: cheap whatever its size.
    QStringList failures;
    for (const platform::Trash::Item &item : items)
        if (const platform::Error error = platform::Trash::restore(item))
            failures << error.description;
    // A result browser lists search results, not the folder, so it skips the reload.
    if (!isSearchController())
        reloadLocalFiles(true);
    if (!failures.isEmpty())
        BVCoordinator::shared()->showMessage(this, L("Some items could not be put back"), failures.join('\n'));
    // True whenever there was something to put back, even if some items failed.
    return true;
}
