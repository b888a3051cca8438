/*
 * Exercises the key-value preference store. Registered defaults sit under values the user sets,
 * and absent keys read as empty values of each type. synchronize writes a property list that a
 * second store on the same path reads back with its types. An unreadable file is moved aside, so
 * the defaults apply and later writes succeed. synchronize returns a value that is false on
 * success.
 */
#include "TestHome.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>

using namespace platform;

class UserDefaultsTest : public TestHome {};

TEST_F(UserDefaultsTest, UserValuesWinOverRegisteredDefaultsAndAbsentKeysReadEmpty)
{
    UserDefaults &d = UserDefaults::standard();
    d.registerDefaults({{QStringLiteral("flag"), true}, {QStringLiteral("n"), 3}});
    EXPECT_TRUE(d.boolForKey(QStringLiteral("flag")));
    EXPECT_EQ(d.integerForKey(QStringLiteral("n")), 3);
    d.setBool(QStringLiteral("flag"), false);
    EXPECT_FALSE(d.boolForKey(QStringLiteral("flag")));
    EXPECT_FALSE(d.boolForKey(QStringLiteral("absent")));
    EXPECT_EQ(d.integerForKey(QStringLiteral("absent")), 0);
    EXPECT_TRUE(d.stringForKey(QStringLiteral("absent")).isEmpty());
    EXPECT_TRUE(d.urlForKey(QStringLiteral("absent")).isEmpty());
    // Removing the user value uncovers the registered default again: flag was registered true,
    // then set false, and now reads true.
    d.removeObjectForKey(QStringLiteral("flag"));
    EXPECT_TRUE(d.boolForKey(QStringLiteral("flag")));
}

TEST_F(UserDefaultsTest, SynchronizedValuesSurviveARestartWithTheirTypes)
{
    // A local-file URL whose path holds a space, compared exactly after the reload.
    const QUrl folder = QUrl::fromLocalFile(documents() + QStringLiteral("/Some Folder"));
    {
        UserDefaults &d = UserDefaults::standard();
        d.setBool(QStringLiteral("b"), true);
        d.setInteger(QStringLiteral("i"), -1);
        d.setString(QStringLiteral("s"), QStringLiteral("héllo"));
        d.setURL(QStringLiteral("u"), folder);
        d.setObject(QStringLiteral("a"), QStringList{QStringLiteral("x"), QStringLiteral("y")});
        ASSERT_FALSE(d.synchronize());
    }
    // A second store opened on the same path acts as a restart: it sees only what synchronize
    // wrote, not the singleton's memory.
    UserDefaults reread(UserDefaults::standard().path());
    EXPECT_TRUE(reread.boolForKey(QStringLiteral("b")));
    EXPECT_EQ(reread.integerForKey(QStringLiteral("i")), -1);
    EXPECT_EQ(reread.stringForKey(QStringLiteral("s")), QStringLiteral("héllo"));
    EXPECT_EQ(reread.urlForKey(QStringLiteral("u")), folder);
    EXPECT_EQ(reread.stringArrayForKey(QStringLiteral("a")), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    // Nothing but the store itself is left in the folder: the write was atomic.
    EXPECT_EQ(QDir(AppHome::preferences()).entryList(QDir::Files).size(), 1);
}

TEST_F(UserDefaultsTest, AnUnreadableStoreIsSetAsideAndTheRegisteredDefaultsApply)
{
    struct Case {
        const char *name;
        QByteArray content;
    };
    // Its flag is false, so any case that reads true afterwards took nothing from the damaged
    // file.
    const QByteArray valid = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>flag</key><false/>"
                             "<key>other</key><string>value</string></dict></plist>";
    const Case cases[] = {
        {"truncated", valid.left(valid.size() / 2)},
        {"not a property list", "this is not a property list at all"},
        {"a property list that is no dictionary", "<plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"binary garbage", QByteArray("bplist00\xff\xff\xff\x01\x02", 13)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = AppHome::preferences() + QStringLiteral("/case.plist");
        // Empties the preferences folder before each case, so the previous case's store and
        // set-aside copy cannot interfere.
        for (const QString &f : QDir(AppHome::preferences()).entryList(QDir::Files))
            QFile::remove(AppHome::preferences() + QLatin1Char('/') + f);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();

        UserDefaults d(path);
        d.registerDefaults({{QStringLiteral("flag"), true}});
        // The registered true shows through because nothing was loaded from the damaged file.
        EXPECT_TRUE(d.boolForKey(QStringLiteral("flag")));
        EXPECT_FALSE(d.setAsidePath().isEmpty());
        QFile aside(d.setAsidePath());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.content); // kept as it was, for inspection
        // After the set-aside the path is writable again: the new value is saved, and a fresh
        // store on the same path reads it back.
        d.setBool(QStringLiteral("flag"), false);
        EXPECT_FALSE(d.synchronize());
        EXPECT_FALSE(UserDefaults(path).boolForKey(QStringLiteral("flag")));
    }
}
