#pragma once

#include "WebArchive.h"

#include <QHash>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

/*
 * Serves opened web archives to pages, offline. Each archive gets a host of
 * its own under our scheme, a random token, so each is its own origin and one
 * archive's page cannot name another's. Its resources keep their paths: the
 * main resource "https://site/a/page.html" is served as
 * "<scheme>://<token>/a/page.html", so relative and root-relative references
 * resolve to the archive; resources of other hosts are served under
 * "/~<scheme>/<host>/<path>" and absolute references to them in the
 * archive's text resources are rewritten to those addresses.
 *
 * A request is answered only when its initiator is the archive's own origin
 * (or the browser itself); anything the archive does not hold fails.
 * OfflineInterceptor, set on the page, blocks every other request a page of
 * the archive makes, so nothing reaches the network.
 */
class WebArchiveSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static QByteArray scheme();

    explicit WebArchiveSchemeHandler(QObject *parent = nullptr);
    ~WebArchiveSchemeHandler() override;

    // Makes the archive servable and answers the address of its main page.
    QUrl add(const WebArchive &archive);
    void remove(const QUrl &anyAddressOfIt);
    bool serves(const QUrl &url) const;
    int archiveCount() const { return int(m_sites.size()); }

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // Blocks what a page of an archive asks outside its archive, and what a
    // page from a file asks of files outside the file's folder.
    class OfflineInterceptor : public QWebEngineUrlRequestInterceptor {
    public:
        using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
        void interceptRequest(QWebEngineUrlRequestInfo &info) override;
    };

private:
    struct Served {
        QByteArray contentType;
        QByteArray data;
    };
    struct Site {
        QHash<QString, Served> byPath; // encoded path and query
    };
    QHash<QString, std::shared_ptr<Site>> m_sites; // by token
};
