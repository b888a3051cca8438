#pragma once

#include <QString>

#include <functional>
#include <memory>

class WebServer;

/*
 * The pair of transfer servers the coordinator switches on and off: the
 * upload page first, then WebDAV, on the folder stored under
 * "webServerDirectory" (the documents folder when none is stored or the
 * stored one no longer exists, which is then stored). Switching on while
 * they run on another folder, or with another password, restarts both. While on, the machine is kept awake through the idle hook,
 * by default the platform's idle timer.
 */
class TransferServers {
public:
    TransferServers();
    ~TransferServers();

    // On: starts what is not running and answers "Web Server: %1\nWebDAV: %2"
    // with the two address texts. Off: stops both and answers "".
    QString enable(bool on);
    bool isOn() const { return m_website != nullptr; }
    // The folder the servers run on; empty while off.
    QString folder() const { return m_folder; }
    // The folder stored under "webServerDirectory" when it exists, else the
    // documents folder (then stored in its place).
    static QString servedFolder();
    WebServer *website() const { return m_website.get(); }
    WebServer *webdav() const { return m_webdav.get(); }

    // Called with true while the servers run (keep awake), false after.
    void setIdleHook(std::function<void(bool keepAwake)> hook) { m_idleHook = std::move(hook); }

private:
    std::unique_ptr<WebServer> m_website;
    std::unique_ptr<WebServer> m_webdav;
    std::function<void(bool)> m_idleHook;
    QString m_folder;
    QString m_credentials; // user and password hash the running servers ask for
};
