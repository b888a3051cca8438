#pragma once

#include "BVTableViewController.h"
#include "vocabulary/PreferenceKeys.h"

#include <memory>

class LocalFolderLoader;

/*
 * The browser of the local Documents folder and its sub-folders. It reads
 * its folder through a LocalFolderLoader (one reading at a time in the whole
 * process, entries reused across readings), watches it, and reloads whenever
 * any local browser of the same folder reports a change. Sort order and view
 * mode are stored under "sortTypeLocal" and "viewTypeLocal". An empty
 * folder shows a notice below the header area, in the list and the grid. When
 * the folder is removed from outside, the navigation stack goes back to the
 * nearest folder that still exists.
 */
class BVLocalTableViewController : public BVTableViewController {
    Q_OBJECT
public:
    // Storyboard "Main": the tab's root ("BVLocalTableViewController") and
    // the browsers pushed for sub-folders ("BrevaneDocuments").
    static void registerScreens();

    explicit BVLocalTableViewController(QObject *parent = nullptr);
    ~BVLocalTableViewController() override;

    void reloadLocalFiles(bool inBackground) override;
    void reloadFiles() override { reloadLocalFiles(true); }
    bool initializing() const override;
    static void setInitializing(bool initializing);

    QString sortTypeKey() const override { return Pref::SortTypeLocal; }
    QString viewTypeKey() const override { return Pref::ViewTypeLocal; }
    void swapSort() override;
    void setInfoHidden(bool hidden) override;
    void batchActionFinished(const platform::Notification &notification) override;

    LocalFolderLoader *loader() const { return m_loader.get(); }
    void holdFolderReports(bool hold) override;
    QLabel *infoLabel() const { return m_infoLabel; }

protected:
    void viewDidLoad() override;
    BVTableViewController *makeBrowser(const QUrl &folder) override;
    int numberOfRows(platform::CollectionView *view, int section) override;

private:
    static QString emptyFolderNotice();
    void folderRemoved();
    std::unique_ptr<LocalFolderLoader> m_loader;
    QLabel *m_infoLabel = nullptr;
};
