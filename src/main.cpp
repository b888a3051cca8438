#include "app/BrevaneMain.h"

int main(int argc, char **argv)
{
    return brevaneMain(argc, argv);
}
