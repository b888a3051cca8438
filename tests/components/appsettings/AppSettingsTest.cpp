// The settings screen built from property-list pages: what it takes from a
// page, what it refuses, and what a change writes and announces.
#include "support/TestHome.h"

#include "components/appsettings/AppSettingsViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Plist.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"

#include <QFile>
#include <QLineEdit>

using platform::UserDefaults;
using Row = AppSettingsViewController::Row;
using T = AppSettingsViewController::RowType;

namespace {

// Builds one page entry. Type is inserted after the extra keys, so it replaces any Type in `more`.
// For example, specifier("PSGroupSpecifier", {{"Title", "G"}}) gives {Title: G, Type:
// PSGroupSpecifier}.
QVariantMap specifier(const QString &type, const QVariantMap &more = {})
{
    QVariantMap m = more;
    m.insert(QStringLiteral("Type"), type);
    return m;
}

class AppSettingsTest : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        // Turns off animation so that screen changes in these tests are not animated.
        platform::Application::shared().setAnimationsEnabled(false);
        bundle = home() + QStringLiteral("/Settings.bundle");
        QDir().mkpath(bundle);
    }
    void writePage(const QString &name, const QVariantList &specifiers)
    {
        // The test treats a false result from writeFile as success. Because this ASSERT sits in a
        // helper, a failure only returns from the helper and the calling test goes on.
        ASSERT_FALSE(platform::Plist::writeFile(bundle + QLatin1Char('/') + name,
                                                QVariantMap{{QStringLiteral("PreferenceSpecifiers"), specifiers}}));
    }
    QString bundle;
};

} // namespace

TEST_F(AppSettingsTest, APageKeepsTheRowsItCanShowAndSkipsTheRest)
{
    // Kept are the group, the keyed toggle, the list, the text field and Child.plist. Skipped are
    // the toggle without a Key, the list with one title for two values, the child pane path that
    // climbs out of the bundle, the dotted file name, the unknown type and the entry that is not a
    // dictionary.
    writePage(QStringLiteral("Root.plist"),
              {
                  specifier(QStringLiteral("PSGroupSpecifier"), {{"Title", "G"}, {"FooterText", "F"}}),
                  specifier(QStringLiteral("PSToggleSwitchSpecifier"), {{"Title", "On"}, {"Key", "on"}, {"DefaultValue", true}}),
                  specifier(QStringLiteral("PSToggleSwitchSpecifier"), {{"Title", "No key"}}),
                  specifier(QStringLiteral("PSMultiValueSpecifier"),
                       {{"Title", "List"}, {"Key", "list"}, {"Titles", QVariantList{"A", "B"}}, {"Values", QVariantList{1, 2}}}),
                  specifier(QStringLiteral("PSMultiValueSpecifier"),
                       {{"Title", "Lopsided"}, {"Key", "lop"}, {"Titles", QVariantList{"A"}}, {"Values", QVariantList{1, 2}}}),
                  specifier(QStringLiteral("PSTextFieldSpecifier"), {{"Title", "Name"}, {"Key", "name"}, {"IsSecure", true}}),
                  specifier(QStringLiteral("PSChildPaneSpecifier"), {{"Title", "Child"}, {"File", "Child.plist"}}),
                  specifier(QStringLiteral("PSChildPaneSpecifier"), {{"Title", "Escape"}, {"File", "../../etc/passwd"}}),
                  specifier(QStringLiteral("PSChildPaneSpecifier"), {{"Title", "Hidden"}, {"File", ".x.plist"}}),
                  specifier(QStringLiteral("PSSomethingNew"), {{"Title", "Unknown"}, {"Key", "u"}}),
                  QVariant(42),
              });
    const QList<Row> rows = AppSettingsViewController::readPage(bundle + QStringLiteral("/Root.plist"));
    QStringList titles;
    for (const Row &r : rows)
        titles << r.title;
    // The kept rows keep their order in the page.
    EXPECT_EQ(titles, (QStringList{"G", "On", "List", "Name", "Child"}));
    // The size check must pass before the indexed reads below.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.at(0).footer, QStringLiteral("F"));
    // Index 2 is "List", since the key-less toggle before it was skipped.
    EXPECT_EQ(rows.at(2).type, T::MultiValue);
    EXPECT_TRUE(rows.at(3).secure);

    // Damaged or missing pages: no rows and a message, no crash.
    QFile junk(bundle + QStringLiteral("/Junk.plist"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // This page declares an entity and stops in the middle of the dict. readPage must refuse it as
    // a whole rather than return partial rows.
    junk.write("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]><plist><dict><key>&a;");
    junk.close();
    // Both a malformed page and a missing one must give an empty row list and a non-empty error.
    for (const char *page : {"Junk.plist", "Missing.plist"}) {
        QString error;
        EXPECT_TRUE(AppSettingsViewController::readPage(bundle + QLatin1Char('/') + QLatin1String(page), &error).isEmpty())
            << page;
        EXPECT_FALSE(error.isEmpty()) << page;
    }
}

TEST_F(AppSettingsTest, ChangesAreWrittenAnnouncedAndSecretsHandedOver)
{
    // The toggle's DefaultValue "b" equals its FalseValue, so it starts off.
    writePage(QStringLiteral("Root.plist"),
              {
                  specifier(QStringLiteral("PSToggleSwitchSpecifier"),
                       {{"Title", "Mode"}, {"Key", "mode"}, {"DefaultValue", "b"}, {"TrueValue", "a"}, {"FalseValue", "b"}}),
                  specifier(QStringLiteral("PSTextFieldSpecifier"), {{"Title", "Secret"}, {"Key", "secret"}, {"IsSecure", true}}),
                  specifier(QStringLiteral("PSChildPaneSpecifier"), {{"Title", "Child"}, {"File", "Child.plist"}}),
              });
    writePage(QStringLiteral("Child.plist"),
              {specifier(QStringLiteral("PSMultiValueSpecifier"),
                    {{"Title", "List"}, {"Key", "list"}, {"DefaultValue", 2}, {"Titles", QVariantList{"One", "Two"}},
                     {"Values", QVariantList{1, 2}}})});
    auto *settings = new AppSettingsViewController(bundle);
    platform::NavigationController nav(settings);
    QStringList handed;
    // The handler records each secret as "key=value" for the check after text entry.
    settings->setSecretHandler([&](const QString &key, const QString &value) { handed << key + QLatin1Char('=') + value; });
    QList<platform::Notification> heard;
    // There is no object filter, so every kAppSettingChanged notification is caught. The lambda
    // captures locals by reference, so the observer is removed before the test returns.
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        static_cast<const void *>(this), QStringLiteral("kAppSettingChanged"), QVariant(),
        [&](const platform::Notification &n) { heard << n; });

    // A toggle with its own values.
    platform::Switch *mode = settings->toggleFor(QStringLiteral("mode"));
    ASSERT_NE(mode, nullptr);
    EXPECT_FALSE(mode->isOn()); // the default is the false value
    // Tapping turns the toggle on, which stores TrueValue "a" rather than a boolean. It announces
    // once, with the key as object and {mode: a} as userInfo.
    mode->tap();
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("mode")), QStringLiteral("a"));
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard.at(0).object.toString(), QStringLiteral("mode"));
    EXPECT_EQ(heard.at(0).userInfo, (QVariantMap{{"mode", "a"}}));

    // A secret goes to the handler only.
    settings->enterText(QStringLiteral("secret"), QStringLiteral("hunter2"));
    // A secure field's text reaches only the handler. Nothing is stored, nothing is announced (the
    // count stays 1) and the field is emptied.
    EXPECT_EQ(handed, QStringList{QStringLiteral("secret=hunter2")});
    EXPECT_FALSE(UserDefaults::standard().objectForKey(QStringLiteral("secret")).isValid());
    EXPECT_EQ(heard.size(), 1);
    EXPECT_TRUE(settings->textFieldFor(QStringLiteral("secret"))->text().isEmpty());

    // A child pane, with the handler passed on.
    AppSettingsViewController *child = settings->openChildPane(QStringLiteral("Child"));
    // The pane is found by its title, and the child screen is pushed onto the navigation stack.
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(nav.topViewController(), child);
    // DefaultValue 2 sits at index 1 of Values, so the title shown is Titles[1], "Two".
    EXPECT_EQ(child->valueTitleFor(QStringLiteral("list")), QStringLiteral("Two"));
    // Index 0 selects value 1, shown as "One".
    child->chooseValue(QStringLiteral("list"), 0);
    EXPECT_EQ(child->valueTitleFor(QStringLiteral("list")), QStringLiteral("One"));
    // A separate UserDefaults opened on the same path checks what was stored there, not only the
    // standard object's state.
    EXPECT_EQ(UserDefaults(UserDefaults::standard().path()).integerForKey(QStringLiteral("list")), 1);
    // The list has only two values, so index 7 leaves the stored 1 unchanged.
    child->chooseValue(QStringLiteral("list"), 7); // out of range: nothing
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("list")), 1);
    // Two notifications in all: the toggle and the first list choice. The secret and the
    // out-of-range choice announce nothing.
    EXPECT_EQ(heard.size(), 2);
    // An unknown pane title gives a null result, not a pushed screen.
    EXPECT_EQ(settings->openChildPane(QStringLiteral("No such pane")), nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}
