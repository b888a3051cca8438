#pragma once

#include <QString>

// The headless mode: serves the documents folder with both transfer servers
// (upload page on `port`, WebDAV on the next port when `port` is taken, as a
// normal start does with 80 and 8080), prints the address text and runs until
// SIGINT, SIGTERM or SIGHUP. An empty listen address means every interface. Creates
// the core application when none exists. Answers the process exit code.
int runHeadlessTransfer(const QString &listenAddress, int port);
