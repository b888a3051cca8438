#include "ConflictViewController.h"

#include "RBiCloud.h"
#include "vocabulary/FileInfo.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Cell.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Storyboard.h"

#include <QFileInfo>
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

void ConflictViewController::setDocumentName(const QString &path)
{
    {
        std::lock_guard lock(m_mutex);
        m_documentName = path;
    }
    if (m_table)
        m_table->reloadData();
}

QList<FileVersion> ConflictViewController::documentVersions() const
{
    std::lock_guard lock(m_mutex);
    return m_documentVersions;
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
    // Read again at every count: a version may have come or gone meanwhile,
    // and signed out there are none.
    const QString path = documentName();
    const QList<FileVersion> versions =
        RBiCloud::sharedCloud()->findUnresolvedConflictingVersionsOfFile(path).value_or(QList<FileVersion>{});
    std::lock_guard lock(m_mutex);
    m_documentVersions = versions;
    return int(m_documentVersions.size());
}

void ConflictViewController::configureCell(platform::CollectionView *, platform::Cell *cell,
                                           const platform::IndexPath &path)
{
    const QString name = documentName();
    const QList<FileVersion> versions = documentVersions();
    if (path.row < 0 || path.row >= versions.size())
        return;
    RBiCloud *cloud = RBiCloud::sharedCloud();
    const QString size = QString::number(cloud->fileSize(name).value_or(0));
    const QString date = FileInfo::dateText(cloud->fileModifiedDate(name).value_or(QDateTime()));
    QString detail = L("%@ bytes, updated %@.\nVersion %@");
    for (const QString &value : {size, date, versions.at(path.row).description()})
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
    RBiCloud *cloud = RBiCloud::sharedCloud();
    cloud->resolveConflictForFile(documentName(), versions.at(path.row));
    cloud->updateFiles();
    dismiss(true);
}
