#include "app/BrevaneIdentity.h"
#include "app/BrevaneMain.h"

int main(int argc, char **argv)
{
    platform::AppIdentity::set(brevaneIdentity());
    return brevaneMain(argc, argv);
}
