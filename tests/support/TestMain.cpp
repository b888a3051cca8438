// Test entry point: a QApplication (offscreen unless a platform was chosen)
// so tests can use the event loop and widgets.
#include "app/BrevaneIdentity.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests compare texts made for an English-speaking person.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    platform::AppIdentity::set(brevaneIdentity());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
