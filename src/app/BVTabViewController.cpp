/*
 * Builds the main two-tab screen and ties it to the shared passcode lock and the coordinator.
 * viewDidLoad makes one navigation stack per kTabs entry, configures each tab item, then adds the
 * centre button, binds the coordinator and styles the lock, and ends on the second tab.
 * viewDidAppear makes this screen the lock's delegate, asks for the passcode only on the first
 * appearance when one is set, and stores whether a passcode exists. The centre button, the search
 * query and the refresh each go to the current screen when it is a BVTabContent.
 */
#include "BVTabViewController.h"

#include "BVDelegate.h"
#include "vocabulary/BVTabContent.h"
#include "PlaceholderScreen.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"

#include <QPushButton>

using platform::L;
using platform::UserDefaults;
using platform::ViewController;

namespace {

// One tab's description: the storyboard identifier, the icon-font code point, and an untranslated
// title and hint that are passed through L before use.
struct TabEntry {
    const char *identifier;
    char32_t glyph;
    const char *label;
    const char *hint;
    int titleOffset;
};

// The array order is the tab order: index 0 is the local browser and index 1 the other one, which
// setSelectedIndex(1) and the --tab option refer to.
const TabEntry kTabs[2] = {
    {"BVLocalTableViewController", 0xF41B, "Brevane", "Brevane Tab, shows the Local Documents in Brevane.", -10},
    {"BViCloudTableViewController", 0xF409, "iCloud Drive",
     "iCloud Drive Tab, shows the Documents in iCloud Drive for Brevane.", 10},
};

// The storyboard is asked only when it has a screen with this identifier; a missing screen, or a
// null from instantiation, yields a placeholder with the tab's label and glyph, so the caller
// never gets null.
ViewController *makeBrowser(const TabEntry &entry)
{
    const QString id = QString::fromLatin1(entry.identifier);
    if (platform::Storyboard::hasScreen(QStringLiteral("Main"), id))
        if (ViewController *vc = platform::Storyboard(QStringLiteral("Main")).instantiateViewController(id))
            return vc;
    return new PlaceholderScreen(L(entry.label), entry.glyph, L("No documents yet"));
}

} // namespace

BVTabViewController::BVTabViewController(QObject *parent) : BVTabViewBaseController(parent) {}

// The delegate is cleared only while it is still this screen, so a later tab screen that took it
// over stays bound.
BVTabViewController::~BVTabViewController()
{
    if (PasscodeLock::shared().delegate() == this)
        PasscodeLock::shared().setDelegate(nullptr);
}

void BVTabViewController::viewDidLoad()
{
    BVTabViewBaseController::viewDidLoad();
    QList<ViewController *> tabs;
    for (const TabEntry &entry : kTabs) {
        ViewController *browser = makeBrowser(entry);
        browser->view(); // both browsers exist from the start
        auto *nav = new platform::NavigationController(browser);
        platform::TabBarItem *item = nav->tabBarItem();
        // One glyph image, drawn at size 32 on a 44 by 44 image, serves as both the normal and the
        // selected image.
        const QPixmap glyph = platform::IconFont::image(entry.glyph, 32, Qt::black, QSize(44, 44));
        item->setTitle(L(entry.label));
        item->setImage(glyph);
        item->setSelectedImage(glyph);
        item->setAccessibilityLabel(L(entry.label));
        item->setAccessibilityHint(L(entry.hint));
        item->setTitleOffset(entry.titleOffset);
        tabs.append(nav);
    }
    setViewControllers(tabs);
    // Tapping the selected tab again goes back to its root folder.
    connect(this, &platform::TabBarController::selectedTabTappedAgain, this, [this](int index) {
        // value() answers null for an index out of range, and the cast answers null for a tab that
        // is not a navigation stack; in either case nothing happens.
        if (auto *nav = qobject_cast<platform::NavigationController *>(viewControllers().value(index)))
            nav->popToRootViewController(true);
    });
    // The centre button is added only now, after the tabs exist; the setActivityItem call below
    // hands over button().
    willAppearIn(nullptr);
    // authenticatedByPasscode continues the start only when this pointer is set.
    m_bvDelegate = BVDelegate::sharedBrevane(this);
    m_bvDelegate->setController(this); // a later tab screen (tests) binds itself too
    m_bvDelegate->setActivityItem(button());
    tabBar()->setTranslucent(false);

    PasscodeLock &lock = PasscodeLock::shared();
    lock.setTintColor(Qt::white);
    lock.setFingerprintIconName(QStringLiteral("iCloudButton"));
    lock.setNavigationBarTranslucent(true);
    const QString background = platform::Bundle::pathForResource(QStringLiteral("backgroundImage.png"));
    // The background is set only when the resource is found.
    if (!background.isEmpty())
        lock.setBackgroundImage(QPixmap(background));
    setSelectedIndex(1);
}

void BVTabViewController::viewDidAppear(bool animated)
{
    BVTabViewBaseController::viewDidAppear(animated);
    // Called for its effect only: the first launch is recorded in the defaults.
    appIsRunningForFirstTime();
    PasscodeLock &lock = PasscodeLock::shared();
    // The delegate is set again at every appearance, so unlock reports come here even if another
    // screen took the delegate meanwhile.
    lock.setDelegate(this);
    const bool locked = lock.hasPasscode();
    if (locked)
        lock.setSecurityMode(3);
    // The launch locks; the tab screen appearing again (a viewer, a sheet or
    // a dialog of ours closed) is no return from elsewhere: the lock itself
    // follows the application's trips to the background.
    if (locked && !m_lockedAtLaunch)
        lock.showAuthentication();
    // From here on, later appearances only refresh the stored preference; for example, with a
    // passcode set, the first appearance shows authentication, and closing a viewer later shows
    // none.
    m_lockedAtLaunch = true;
    // Pref::Passcode mirrors whether a passcode exists; it is written here and after each unlock,
    // and synchronised at once.
    UserDefaults::standard().setBool(Pref::Passcode, locked);
    UserDefaults::standard().synchronize();
}

// The flag is written and synchronised before true is returned, so any later call, even in the
// same run, answers false.
bool BVTabViewController::appIsRunningForFirstTime()
{
    UserDefaults &d = UserDefaults::standard();
    if (d.boolForKey(Pref::HasLaunchedOnce))
        return false;
    d.setBool(Pref::HasLaunchedOnce, true);
    d.synchronize();
    return true;
}

void BVTabViewController::authenticatedByPasscode()
{
    UserDefaults::standard().setBool(Pref::Passcode, PasscodeLock::shared().hasPasscode());
    UserDefaults::standard().synchronize();
    if (m_bvDelegate)
        m_bvDelegate->continueStart(this);
}

void BVTabViewController::passcodeWasEnteredWrongly(int failures)
{
    // Nothing limits the attempts; the count is only kept.
    m_failures = failures;
}

// The current screen is passed to its own handler; when the current screen is not a BVTabContent,
// the button does nothing.
void BVTabViewController::buttonClicked()
{
    ViewController *current = getCurrentViewController();
    if (auto *content = dynamic_cast<BVTabContent *>(current))
        content->pushediCloudDriveBtn(current);
}

// False when the current screen is not a BVTabContent.
bool BVTabViewController::isSearching() const
{
    auto *content = dynamic_cast<BVTabContent *>(getCurrentViewController());
    return content && content->isSearching();
}

void BVTabViewController::refreshCurrentViewController()
{
    if (auto *content = dynamic_cast<BVTabContent *>(getCurrentViewController()))
        content->reloadFiles();
}
