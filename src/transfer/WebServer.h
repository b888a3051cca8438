#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace http {
class AccessPassword;
class FileServer;
} // namespace http
class WebServerDelegate;

/*
 * Runs one transfer server of a chosen kind (1 the browser upload page,
 * 2 WebDAV) on a folder, picks its port and tells the user where to connect.
 * A start tries the primary port (80) and, when that is taken or refused,
 * once more the fallback port (8080); no other port is tried. On Linux a
 * normal user may not bind ports below 1024, so a refusal counts like a port
 * in use. Created, switched and asked on the main thread.
 */
class WebServer : public QObject {
    Q_OBJECT
public:
    enum Kind {
        None = 0,
        Website = 1,
        WebDAV = 2
    };

    explicit WebServer(QObject *parent = nullptr);
    ~WebServer() override;

    // Registers the "serverType" default (1).
    static void initialize();
    // A process-wide instance whose type is the stored "serverType"; starts nothing.
    static WebServer *sharedWebServer();

    // Runs a server of `kind` on `path` (the documents folder when empty);
    // kind 0 stops. The same kind again changes nothing.
    void setType(int kind, const QString &path);
    int type() const { return m_type; }
    void setType(int kind) { m_type = kind; }

    QString addressLabel();
    QString lastError() const { return m_lastError; }
    QString address() const { return m_address; }
    WebServerDelegate *delegate() const { return m_delegate; }
    // Events reach the server's signals only while a delegate is set, so a
    // controller without one costs its server threads nothing per request.
    void setDelegate(WebServerDelegate *delegate);
    http::FileServer *server() const { return m_server.get(); }

    // Where servers listen and which ports they try; the defaults are every
    // interface and 80 then 8080. The headless mode and tests change them.
    static void setListenAddress(const QString &address);
    static QString listenAddress();
    static void setPorts(quint16 primary, quint16 fallback);
    static quint16 primaryPort();
    static quint16 fallbackPort();
    // Seam for the machine's Wi-Fi address (tests); empty restores the real look-up.
    static void setWifiAddressLookup(std::function<QString()> lookup);
    static QString wifiAddress();

    // The password the preferences ask of clients ("transferPasswordHash",
    // "transferUser"); none while no hash is stored.
    static std::shared_ptr<const http::AccessPassword> accessPassword();

    // Text of a localisation key, with the English text when the string
    // table has none.
    static QString text(const char *key);

private:
    void stop();
    void forwardEvents();

    int m_type = None;
    std::unique_ptr<http::FileServer> m_server;
    QString m_lastError;
    QString m_address;
    WebServerDelegate *m_delegate = nullptr;
};
