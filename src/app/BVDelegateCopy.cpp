// The coordinator's copy into a folder: files pasted from the clipboard or
// dropped from another application (or a cut, which moves them). A name
// taken in the folder asks for another ("Exists"); the copy runs off the
// main thread with progress and Cancel on the overlay.
#include "BVDelegate.h"

#include "FileNaming.h"

#include "vocabulary/BVTableSender.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/ItemCopier.h"
#include "platform/foundation/Localization.h"
#include "platform/ubiquity/CloudDrive.h"

#include <QDir>
#include <QFileInfo>

using platform::Dispatch;
using platform::Error;
using platform::FileManager;
using platform::L;

// Shared between the steps of one paste. index is the next source to copy, and the sources are
// cleaned local paths.
struct BVDelegate::CopyBatch {
    QStringList sources;
    QString destination;
    int index = 0;
};

// A cut is passed to startMove as a non-single batch and skips the checks below. Non-local or
// missing items are dropped, and if none remain the call returns with no overlay or notification.
void BVDelegate::copyDocuments(BVTableSender *browser, const QList<QUrl> &items, const QUrl &to, bool move)
{
    setTableSender(browser);
    // Cleaning the path lets the prefix test below work, for example "/a/b/" becomes "/a/b".
    const QString destination = QDir::cleanPath(to.toLocalFile());
    if (move) {
        showHUD(nullptr, QString(), QString(), true, 0);
        Dispatch::main([this, items, to] { startMove(items, to, false); });
        return;
    }
    auto batch = std::make_shared<CopyBatch>();
    batch->destination = destination;
    for (const QUrl &url : items)
        if (url.isLocalFile() && FileManager::exists(url.toLocalFile()))
            batch->sources << QDir::cleanPath(url.toLocalFile());
    if (batch->sources.isEmpty())
        return;
    // A folder cannot go into itself, nor into a folder inside it.
    for (const QString &source : std::as_const(batch->sources)) {
        // Source /docs/A with destination /docs/A/B starts with "/docs/A/" and is refused;
        // destination /docs/AB is allowed, because of the appended slash.
        if (FileManager::isDirectory(source) &&
            (destination == source || destination.startsWith(source + QLatin1Char('/')))) {
            showMessage(browser ? browser->senderScreen() : m_controller.data(), L("Copy Error"),
                        stringWithFormat(L("A Folder cannot be copied into itself.\n %@"), {QFileInfo(source).fileName()}));
            return;
        }
    }
    // Set only once every check has passed, so a refused paste leaves it untouched.
    m_batchActionActive = true;
    showHUD(nullptr, QString(), QString(), true, 0);
    Dispatch::main([this, batch] { copyStep(batch); });
}

void BVDelegate::copyStep(std::shared_ptr<CopyBatch> batch)
{
    // Runs past the last source or after a cancel tap. Created is posted in both cases.
    if (batch->index >= batch->sources.size() || m_hudCanceled) {
        hideHUD(nullptr);
        m_batchActionActive = false;
        postBatchActionFinished(BatchAction::Created);
        return;
    }
    const QString source = batch->sources.at(batch->index);
    const QString target = batch->destination + QLatin1Char('/') + QFileInfo(source).fileName();
    if (!FileManager::exists(target)) {
        copyItem(batch, target);
        return;
    }
    // Taken (a paste into the item's own folder, too): the person names the
    // copy, starting from a free name.
    hideHUD(nullptr);
    const QString msg = stringWithFormat(L("%@ already exists at %@."),
                                         {QFileInfo(target).fileName(), QFileInfo(batch->destination).fileName()});
    // Offers FileNaming::copyName of the taken path as a starting point. An empty answer skips
    // this item.
    getDocumentName(QStringLiteral("Exists"), msg, QUrl::fromLocalFile(FileNaming::copyName(target)), L("Save"),
                    nullptr, [this, batch](const QUrl &answer) {
                        if (answer.isEmpty()) {
                            // Skipped: the rest still comes.
                            ++batch->index;
                            copyStep(batch);
                            return;
                        }
                        showHUD(nullptr, QString(), QString(), true, 0);
                        const QString named = answer.toLocalFile();
                        // The copy goes to whatever path was chosen, which need not be in the
                        // batch's destination.
                        Dispatch::main([this, batch, named] { copyItem(batch, named); });
                    });
}

void BVDelegate::copyItem(std::shared_ptr<CopyBatch> batch, const QString &target)
{
    const QString source = batch->sources.at(batch->index);
    coordReadWriteFileAction(
        nullptr, QUrl::fromLocalFile(source), ReadingResolvesSymbolicLink, QUrl::fromLocalFile(target),
        WritingForReplacing,
        [this, batch](const QUrl &from, const QUrl &to) {
            // The action's cancel flag is tied to the copier, so a cancel can stop the copy
            // partway and report a user cancellation.
            const auto action = beginAction(stringWithFormat(L("copying “%@”"), {from.fileName()}));
            platform::ItemCopier copier;
            copier.cancel = &action->cancel;
            copier.progress = [this, action](qint64 done, qint64 total) {
                reportActionProgress(action, uint64_t(done), uint64_t(total));
            };
            const Error e = copier.copy(from.toLocalFile(), to.toLocalFile());
            endAction(action);
            // A cancel ends the whole batch without a message; the remaining sources are not
            // copied.
            if (e.isUserCancelled()) {
                hideHUD(nullptr);
                m_batchActionActive = false;
                postBatchActionFinished(BatchAction::Created);
                return;
            }
            // An error also ends the batch, so the remaining sources are skipped.
            if (e) {
                hideHUD(nullptr);
                m_batchActionActive = false;
                showMessageCompletion(m_controller, e.description, e.recoverySuggestion, {});
                postBatchActionFinished(BatchAction::Created);
                return;
            }
            // When a cloud drive is current, it is told about the new item.
            if (platform::CloudDrive *drive = platform::CloudDrive::current())
                drive->noteLocalChange(to.toLocalFile());
            // Moves to the next source and continues on the main thread.
            ++batch->index;
            Dispatch::main([this, batch] { copyStep(batch); });
        },
        [this](const Error &e) {
            // Messages and hiding the overlay are left to reportCoordinationError; this only ends
            // the batch.
            if (!e)
                return;
            m_batchActionActive = false;
            postBatchActionFinished(BatchAction::Created);
        });
}
