#pragma once

#include "FileServer.h"

#include <QMap>

namespace http {

/*
 * The browser upload page over one folder: the page itself (HTML, CSS and
 * script read from the resources folder "uploadpage") and a JSON API under
 * /api/ that lists, downloads, uploads (raw body, one file per request, with
 * intermediate folders), creates folders, moves or renames and deletes.
 * Requests that change anything must carry the X-Requested-With header, which
 * a foreign page cannot add without the browser's cross-origin check.
 */
class UploadPageServer : public FileServer {
    Q_OBJECT
public:
    explicit UploadPageServer(const QString &folder, QObject *parent = nullptr);
    ~UploadPageServer() override;

    void setTitle(const QString &title) { m_title = title; }
    void setFooter(const QString &footer) { m_footer = footer; }
    QString title() const { return m_title; }
    QString footer() const { return m_footer; }

    BodyPlan planBody(const Request &request) override;
    Response handle(Request &request) override;

    // Folder holding index.html, app.js and style.css.
    static QString pageDirectory();

protected:
    QByteArray bonjourType() const override { return "_http._tcp"; }

private:
    Response page(const QByteArray &name) const;
    Response list(const Request &request);
    Response download(const Request &request);
    Response upload(Request &request);
    Response makeFolder(const Request &request);
    Response move(const Request &request);
    Response remove(const Request &request);

    QString m_title;
    QString m_footer;
};

} // namespace http
