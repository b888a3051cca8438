// Entry point of the browser tests: the web engine is prepared before the
// QApplication exists, which the shared test main cannot do.
#include "app/BrevaneIdentity.h"
#include "components/webbrowser/WebEngineSetup.h"
#include "web/BrowserViewController.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    platform::AppIdentity::set(brevaneIdentity());
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    BrowserViewController::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
