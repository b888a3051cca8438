#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace platform {
class ListView;
class NavigationController;
} // namespace platform

class BrowseDestinationTableViewTableViewController;

// Hears the folder chosen in the destination browser. It reads path(),
// ubique(), sourcePath() and multiActionFiles() from the level it is given.
class BrowseDestinationTableViewTableViewControllerDelegate {
public:
    virtual ~BrowseDestinationTableViewTableViewControllerDelegate() = default;
    virtual void directorySelected(BrowseDestinationTableViewTableViewController *level) = 0;
};

/*
 * The destination browser: one level of a modal navigation stack that walks
 * the folders of the local Documents folder or of the cloud container's
 * Documents folder and hands the chosen folder to its delegate. It writes
 * nothing.
 *
 * The top level (no path) offers the two stores: "Documents" and, when the
 * device has a cloud container, "iCloud Documents" (an "alias" source can only
 * go to the cloud). A folder level lists the sub-folders in files(), filled by
 * the level above before it is pushed, and has "Select", disabled for the
 * folder that already holds the source item. Packages (folders whose extension
 * names a known document type), hidden folders and the local "Inbox" are never
 * offered.
 *
 * Main thread only.
 */
class BrowseDestinationTableViewTableViewController : public platform::ViewController,
                                                      private platform::CollectionDataSource,
                                                      private platform::CollectionDelegate {
    Q_OBJECT
public:
    static inline const QString StoryboardName = QStringLiteral("Main");
    // A navigation controller whose first screen is a top-level browser.
    static inline const QString NavigationIdentifier = QStringLiteral("browseNavigationController");
    // One folder level.
    static inline const QString LevelIdentifier = QStringLiteral("browseTableView");
    static void registerScreens();
    // The navigation controller made from the storyboard and its top level
    // (registering the screens first when needed).
    static platform::NavigationController *instantiateNavigation();
    static BrowseDestinationTableViewTableViewController *topLevelOf(platform::NavigationController *navigation);

    explicit BrowseDestinationTableViewTableViewController(QObject *parent = nullptr);
    ~BrowseDestinationTableViewTableViewController() override;

    // Not owned; must outlive the browser. Inherited by deeper levels.
    BrowseDestinationTableViewTableViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(BrowseDestinationTableViewTableViewControllerDelegate *delegate) { m_delegate = delegate; }
    // The folder this level shows; empty on the top level.
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    // The item to be moved or saved, if any.
    QString sourcePath() const { return m_sourcePath; }
    void setSourcePath(const QString &path) { m_sourcePath = path; }
    // The sub-folders shown as rows.
    QList<QUrl> files() const { return m_files; }
    void setFiles(const QList<QUrl> &files) { m_files = files; }
    // The items of a batch action, carried unchanged for the delegate.
    QList<QUrl> multiActionFiles() const { return m_multiActionFiles; }
    void setMultiActionFiles(const QList<QUrl> &files) { m_multiActionFiles = files; }
    // path() lies in the cloud container.
    bool ubique() const { return m_ubique; }
    void setUbique(bool ubique) { m_ubique = ubique; }
    // After a choice, leave the browser up (the delegate closes it).
    bool notDismiss() const { return m_notDismiss; }
    void setNotDismiss(bool on) { m_notDismiss = on; }
    // Set from path() being empty when the view loads.
    bool isRoot() const { return m_root; }

    // The rows (loads the view).
    platform::ListView *tableView();
    // "Select" on a folder level; none on the top level.
    platform::BarButtonItem *selectButton() const { return m_selectButton; }
    platform::BarButtonItem *cancelButton() const { return m_cancelButton; }

    // What "Select" does: tells the delegate, then dismisses the browser
    // unless notDismiss() is set.
    void select();
    // What the top level's stop button does: dismisses without a word to the delegate.
    void cancel();

    // The sub-folders of `path` a level offers, in the order shown.
    static QList<QUrl> subfolders(const QString &path, bool ubique);
    // Whether `folder` holds the item at `sourcePath` (ignoring case; local
    // paths compared with symbolic links resolved).
    static bool holdsSource(const QString &folder, const QString &sourcePath, bool ubique);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    int numberOfRows(platform::CollectionView *view, int section) override;
    void configureCell(platform::CollectionView *view, platform::Cell *cell, const platform::IndexPath &path) override;
    void didSelectRow(platform::CollectionView *view, const platform::IndexPath &path) override;

    bool hasContainer() const;
    bool cloudAvailable() const;
    bool aliasSource() const;
    void openFolder(const QString &folder, bool ubique);

    BrowseDestinationTableViewTableViewControllerDelegate *m_delegate = nullptr;
    QString m_path;
    QString m_sourcePath;
    QList<QUrl> m_files;
    QList<QUrl> m_multiActionFiles;
    bool m_ubique = false;
    bool m_notDismiss = false;
    bool m_root = false;
    bool m_available = false; // the store's answer at the last row count
    platform::ListView *m_table = nullptr;
    QPointer<platform::BarButtonItem> m_selectButton;
    QPointer<platform::BarButtonItem> m_cancelButton;
};
