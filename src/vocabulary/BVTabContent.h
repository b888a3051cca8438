#pragma once

class QObject;

// What the tab screen asks of the top screen of each tab (the folder
// browsers implement it; a screen without it is simply not asked).
class BVTabContent {
public:
    virtual ~BVTabContent() = default;
    // Re-reads the preferences after a change in the settings.
    virtual void updateSettings() {}
    virtual bool isSearching() const { return false; }
    virtual void reloadFiles() {}
    // The centre button was pressed while this screen was current.
    virtual void pushediCloudDriveBtn(QObject *sender) { (void)sender; }
};
