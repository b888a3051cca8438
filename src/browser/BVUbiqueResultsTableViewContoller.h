#pragma once

#include "BVTableViewController.h"

/*
 * The list of search results over the cloud drive: a plain browser whose rows
 * are its search results (searchFiles), whatever folder it was made for. The
 * search screen fills it from the iCloud browser's search.
 */
class BVUbiqueResultsTableViewContoller : public BVTableViewController {
    Q_OBJECT
public:
    // Storyboard "Main", identifier "BVUbiqueResultsTableViewContoller".
    static void registerScreens();

    explicit BVUbiqueResultsTableViewContoller(QObject *parent = nullptr);

protected:
    void viewDidLoad() override;
    int numberOfRows(platform::CollectionView *view, int section) override;
};
