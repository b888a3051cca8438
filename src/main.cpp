#include "app/BrevaneIdentity.h"
#include "app/BrevaneMain.h"
#include "components/webbrowser/WebEngineSetup.h"
#include "web/BrowserViewController.h"

int main(int argc, char **argv)
{
    platform::AppIdentity::set(brevaneIdentity());
    // Before the application object: the engine's URL schemes and GL sharing.
    WebEngineSetup::prepare();
    BrowserViewController::install();
    return brevaneMain(argc, argv);
}
