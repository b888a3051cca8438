// The coordinator's rename: the name alert, then the store's rename.
#include "BVDelegate.h"

#include "vocabulary/BVTableSender.h"

#include "icloud/RBiCloud.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"

#include <QFileInfo>
#include <QLineEdit>

using platform::Dispatch;
using platform::Error;
using platform::L;

void BVDelegate::selectTextForInput(QLineEdit *input, int location, int length)
{
    // A null input is ignored. A zero length only places the cursor at location, without a
    // selection.
    if (!input)
        return;
    if (length == 0)
        input->setCursorPosition(location);
    else
        input->setSelection(location, length);
}

void BVDelegate::renameDocument(const QUrl &url, QObject *sender)
{
    // A browser asking itself (F2) is the one to hear of the rename.
    if (auto *browser = dynamic_cast<BVTableSender *>(sender))
        setTableSender(browser);
    // Confirm starts disabled and is enabled only once the typed name is a valid, unused single
    // component.
    Dispatch::runOnMain([this, url] {
        const QString path = url.toLocalFile();
        presentNameAlert(L("Rename"), QString(), path, L("Rename"), false, [this, url, path](const QString &newPath) {
            // The target is checked again because a file could appear at that path after the
            // button was enabled.
            if (newPath.isEmpty() || QFileInfo::exists(newPath))
                return;
            // The entry is looked up by its old URL before the rename, while it can still be found
            // under that name. The list may be empty.
            QList<FileInfoPtr> files;
            if (BVTableSender *browser = tableSender())
                if (FileInfoPtr entry = browser->infoOfEntryWithFileURL(url))
                    files << entry;
            const Error e = RBiCloud::sharedCloud()->renameItem(path, newPath);
            if (e) {
                hideHUD(nullptr);
                showMessageCompletion(m_controller, e.description, e.recoverySuggestion, {});
                return;
            }
            postBatchActionFinished(BatchAction::Renamed, files);
        });
    });
}
