#pragma once

#include "BVTabViewBaseController.h"

#include "components/passcode/PasscodeLock.h"

class BVDelegate;

/*
 * The main screen: two tabs, each a navigation stack whose first screen is a
 * folder browser (local documents, then iCloud Drive), made through the
 * storyboard "Main" by their identifiers. It binds the coordinator to itself
 * at load and, at every appearance, asks for the passcode when one is set;
 * a successful unlock continues the start.
 */
class BVTabViewController : public BVTabViewBaseController, public PasscodeLockDelegate {
    Q_OBJECT
public:
    explicit BVTabViewController(QObject *parent = nullptr);
    ~BVTabViewController() override;

    BVDelegate *bvDelegate() const { return m_bvDelegate; }
    void buttonClicked() override;
    bool isSearching() const;
    void refreshCurrentViewController();
    // Answers true only the first time it is ever asked (across launches).
    static bool appIsRunningForFirstTime();
    // Part of the activation hand-over; nothing to do yet for the tab screen.
    void applicationWillResignActive() {}

    // Passcode lock reports.
    void authenticatedByPasscode() override;
    void passcodeWasEnteredWrongly(int failures) override;
    int reportedFailures() const { return m_failures; }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    BVDelegate *m_bvDelegate = nullptr;
    int m_failures = 0;
    bool m_lockedAtLaunch = false; // the first appearance asked for the passcode
};
