/*
 * Lets the user choose one of a document's conflicting versions. A screen factory is registered
 * with the storyboard. setDocumentName and reloadVersions read the versions on a networked worker
 * and show them back on the main thread. A generation counter discards answers from readings that
 * have been superseded. Selecting a row resolves the conflict on a worker and then dismisses the
 * screen. One mutex guards the name, the list, the counter and the busy flags, because the getters
 * may be called from other threads.
 */
#include "ConflictViewController.h"

#include "RBiCloud.h"
#include "vocabulary/FileInfo.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Cell.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Storyboard.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <QVBoxLayout>

using platform::FileVersion;
using platform::L;

void ConflictViewController::registerScreens()
{
    platform::Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("ConflictResolver"),
                                         [] { return new ConflictViewController; });
}

ConflictViewController::ConflictViewController(QObject *parent) : ViewController(parent)
{
    setTitle(L("Resolve Conflict"));
    navigationItem()->setLeftBarButtonItem(new platform::BarButtonItem(
        platform::BarButtonItem::SystemItem::Cancel, [this](platform::BarButtonItem *) { cancel(); }, this));
}

QString ConflictViewController::documentName() const
{
    std::lock_guard lock(m_mutex);
    return m_documentName;
}

// Clears the old list under the lock so that rows for the previous document are never shown
// against the new name.
void ConflictViewController::setDocumentName(const QString &path)
{
    {
        std::lock_guard lock(m_mutex);
        m_documentName = path;
        m_documentVersions.clear();
    }
    reloadVersions();
}

QList<FileVersion> ConflictViewController::documentVersions() const
{
    std::lock_guard lock(m_mutex);
    return m_documentVersions;
}

bool ConflictViewController::isBusy() const
{
    std::lock_guard lock(m_mutex);
    return m_loading || m_resolving;
}

void ConflictViewController::reloadVersions()
{
    QString path;
    quint64 generation;
    {
        std::lock_guard lock(m_mutex);
        path = m_documentName;
        // Each reading gets a new generation; only the answer carrying the latest generation is
        // shown. m_loading stays true until that answer arrives.
        generation = ++m_generation;
        m_loading = true;
    }
    if (m_table)
        m_table->reloadData();
    // The worker and the main-thread callback hold only a QPointer, so a screen closed in the
    // meantime is skipped instead of being used after deletion.
    const QPointer<ConflictViewController> self(this);
    // The server answers the versions; a file only there is fetched as well,
    // so that choosing the current version leaves it on this device.
    platform::CloudDrive::runNetworked([self, path, generation] {
        RBiCloud *cloud = RBiCloud::sharedCloud();
        const QList<FileVersion> versions =
            path.isEmpty() ? QList<FileVersion>{}
                           : cloud->findUnresolvedConflictingVersionsOfFile(path).value_or(QList<FileVersion>{});
        if (!versions.isEmpty() && !QFileInfo::exists(path))
            cloud->downloadFileIfNotAvailable(QUrl::fromLocalFile(path));
        platform::Dispatch::main([self, generation, versions] {
            if (self)
                self->showVersions(generation, versions);
        });
    });
}

void ConflictViewController::showVersions(quint64 generation, const QList<FileVersion> &versions)
{
    {
        std::lock_guard lock(m_mutex);
        // An older reading that finishes after a newer one was started leaves the list and
        // m_loading as they are.
        if (generation != m_generation)
            return; // a later reading was asked for
        m_documentVersions = versions;
        m_loading = false;
    }
    if (m_table)
        m_table->reloadData();
}

QWidget *ConflictViewController::loadView()
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    m_table = new platform::ListView(view);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    column->addWidget(m_table);
    m_table->reloadData();
    return view;
}

void ConflictViewController::cancel() { dismiss(true); }

int ConflictViewController::numberOfRows(platform::CollectionView *, int)
{
    std::lock_guard lock(m_mutex);
    return int(m_documentVersions.size());
}

void ConflictViewController::configureCell(platform::CollectionView *, platform::Cell *cell,
                                           const platform::IndexPath &path)
{
    const QString name = documentName();
    const QList<FileVersion> versions = documentVersions();
    // Works on copies taken under the lock, so the row check and the access use the same list.
    if (path.row < 0 || path.row >= versions.size())
        return;
    // Each version's own size and date, as the server keeps it.
    const FileVersion &version = versions.at(path.row);
    // A negative size is shown as 0.
    const QString size = QString::number(std::max<qint64>(0, version.size()));
    const QString date = FileInfo::dateText(version.modificationDate().toLocalTime());
    QString detail = L("%@ bytes, updated %@.\nVersion %@");
    // Fills each "%@" in turn, in the order size, date, then the version's description.
    for (const QString &value : {size, date, version.description()})
        detail.replace(detail.indexOf(QLatin1String("%@")), 2, value);
    cell->setTitle(QFileInfo(name).fileName());
    cell->setDetailLineCount(2);
    cell->setDetail(detail);
}

void ConflictViewController::didSelectRow(platform::CollectionView *, const platform::IndexPath &path)
{
    const QList<FileVersion> versions = documentVersions();
    if (path.row < 0 || path.row >= versions.size())
        return;
    {
        std::lock_guard lock(m_mutex);
        // m_resolving turns away further taps until the worker has finished, so only one version
        // is applied at a time.
        if (m_resolving)
            return; // one choice at a time
        m_resolving = true;
    }
    // Replacing the file and dropping the other versions talk to the server:
    // a worker does it, and the screen closes when it is done.
    const QPointer<ConflictViewController> self(this);
    // The name and the chosen version are copied into the job, so it does not depend on the screen
    // still existing.
    platform::CloudDrive::runNetworked([self, name = documentName(), version = versions.at(path.row)] {
        RBiCloud::sharedCloud()->resolveConflictForFile(name, version);
        platform::Dispatch::main([self] {
            // The file list is refreshed even when the screen is already gone. Only the flag reset
            // and the dismissal need the screen.
            RBiCloud::sharedCloud()->updateFiles();
            if (!self)
                return;
            {
                std::lock_guard lock(self->m_mutex);
                self->m_resolving = false;
            }
            self->dismiss(true);
        });
    });
}
