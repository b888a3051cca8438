// The app home's own folders and files stay the owner's whatever the umask
// the program was started with.
#include "TestHome.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/Plist.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace platform;

namespace {

// The permission bits in octal ("700"), "none" when the path cannot be read.
std::string modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return "none";
    return QString::number(st.st_mode & 07777, 8).toStdString();
}

// umask(0) for the test's duration: everything created is as open as asked.
struct OpenUmask {
    mode_t saved = ::umask(0);
    ~OpenUmask() { ::umask(saved); }
};

} // namespace

class AppHomeModes : public TestHome {};

TEST_F(AppHomeModes, FoldersAndPrivateFilesAreTheOwnersOnlyUnderAnOpenUmask)
{
    OpenUmask umask;
    const QString root = home() + QStringLiteral("/../fresh/home");
    AppHome::setRoot(root);
    UserDefaults::resetStandard();
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setBool(QStringLiteral("flag"), true);
    ASSERT_FALSE(defaults.synchronize());
    const QString account = AppHome::library() + QStringLiteral("/account.plist");
    ASSERT_FALSE(
        Plist::writeFile(account, QVariantMap{{QStringLiteral("a"), 1}}, Plist::Format::Xml, Plist::OwnerOnly));
    ASSERT_FALSE(
        Plist::writeFile(account, QVariantMap{{QStringLiteral("a"), 2}}, Plist::Format::Xml, Plist::OwnerOnly));
    // A plain property list (a document) keeps the usual mode.
    const QString document = AppHome::documents() + QStringLiteral("/doc.plist");
    ASSERT_FALSE(Plist::writeFile(document, QVariantMap{{QStringLiteral("a"), 1}}));

    const struct {
        const char *what;
        QString path;
        const char *mode;
    } cases[] = {
        {"home", AppHome::root(), "700"},
        {"Documents", AppHome::documents(), "700"},
        {"tmp", AppHome::temporaryDirectory(), "700"},
        {"Library", AppHome::library(), "700"},
        {"Preferences", AppHome::preferences(), "700"},
        {"Caches", AppHome::caches(), "700"},
        {"Mobile Documents", AppHome::mobileDocuments(), "700"},
        {"defaults file", defaults.path(), "600"},
        {"owner-only file, rewritten", account, "600"},
        {"document", document, "666"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(modeOf(c.path), c.mode) << c.what << " " << c.path.toStdString();
}

TEST_F(AppHomeModes, AnOpenLibraryLeftByAnEarlierRunIsClosedAgain)
{
    OpenUmask umask;
    for (const QString &dir : {AppHome::library(), AppHome::preferences(), AppHome::caches()})
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
    AppHome::setRoot(home());
    for (const QString &dir : {AppHome::library(), AppHome::preferences(), AppHome::caches()})
        EXPECT_EQ(modeOf(dir), "700") << dir.toStdString();
}

TEST_F(AppHomeModes, ASharedFolderGivenAsTheHomeStaysOpenToOthers)
{
    OpenUmask umask;
    // As /tmp is: everyone writes, each removes only their own.
    const QString shared = home() + QStringLiteral("/../shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    AppHome::setRoot(shared);
    EXPECT_EQ(modeOf(shared), "1777");
    EXPECT_EQ(modeOf(AppHome::library()), "700"); // what the app makes there is still its own
    EXPECT_EQ(modeOf(AppHome::documents()), "700");
    AppHome::setRoot(home());
}

namespace {
// Sets an environment variable for the test's duration, restoring it after.
struct EnvironmentValue {
    QByteArray name, saved;
    bool wasSet;
    EnvironmentValue(const char *n, const QByteArray &value)
        : name(n), saved(qgetenv(n)), wasSet(qEnvironmentVariableIsSet(n))
    {
        if (value.isNull())
            qunsetenv(n);
        else
            qputenv(n, value);
    }
    ~EnvironmentValue()
    {
        if (wasSet)
            qputenv(name.constData(), saved);
        else
            qunsetenv(name.constData());
    }
};
} // namespace

class AppIdentityNames : public TestHome {
protected:
    // The app home and defaults file the environment leads to, for the
    // identity in force, with <prefix>_HOME set to `homeVariable` or unset.
    std::pair<QString, QString> namesWith(const char *homeVariable, const QByteArray &value)
    {
        EnvironmentValue home(homeVariable, value);
        EnvironmentValue data("XDG_DATA_HOME", (m_base + QStringLiteral("/xdg")).toLocal8Bit());
        AppHome::setRoot({});
        UserDefaults::resetStandard();
        return {AppHome::root(), UserDefaults::standard().path()};
    }
    void TearDown() override
    {
        AppIdentity::set(m_saved);
        AppHome::setRoot(m_base);
        UserDefaults::resetStandard();
        TestHome::TearDown();
    }
    const QString m_base = home();
    const AppIdentity m_saved = AppIdentity::current(); // the program's own, set by the test's main
};

TEST_F(AppIdentityNames, TheProgramsIdentityNamesTheHomeAndTheDefaultsFile)
{
    // The program's own identity keeps the names stored files were always found by.
    const auto own = namesWith("BREVANE_HOME", {});
    EXPECT_EQ(own.first, m_base + QStringLiteral("/xdg/brevane"));
    EXPECT_EQ(own.second, own.first + QStringLiteral("/Library/Preferences/org.brevane.app.plist"));

    // Another program's identity: names of its own, its own variable.
    AppIdentity::set({QStringLiteral("Sample"), QStringLiteral("sample"), QStringLiteral("org.example.sample"),
                      QStringLiteral("SAMPLE"), QStringLiteral("1.0")});
    const auto other = namesWith("SAMPLE_HOME", {});
    EXPECT_EQ(other.first, m_base + QStringLiteral("/xdg/sample"));
    EXPECT_EQ(other.second, other.first + QStringLiteral("/Library/Preferences/org.example.sample.plist"));
    const QString chosen = m_base + QStringLiteral("/chosen");
    EXPECT_EQ(namesWith("SAMPLE_HOME", chosen.toLocal8Bit()).first, chosen);
    EXPECT_EQ(AppIdentity::environment("HOME"), QString()); // restored with the variable
}
