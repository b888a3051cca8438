#pragma once

// The program: parses the command line, chooses the app home, hands a
// document to a running instance or starts the application.
int brevaneMain(int argc, char **argv);
