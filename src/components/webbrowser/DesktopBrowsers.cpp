/*
 * Lists the applications GIO registers for a URL scheme and opens addresses in them. forScheme
 * asks GIO for the default handler and for all handlers of the "x-scheme-handler/<scheme>" type,
 * putting the default first without repeating it. open uses Qt's desktop services when no browser
 * is named, and otherwise launches the named desktop entry with the single address.
 */
#include "DesktopBrowsers.h"

#include <QDesktopServices>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace DesktopBrowsers {

QList<Browser> forScheme(const QString &scheme)
{
    QList<Browser> out;
    const QByteArray type = "x-scheme-handler/" + scheme.toUtf8();
    // Returns an owned reference, or null when no default is set; it is released at the end.
    GAppInfo *def = g_app_info_get_default_for_type(type.constData(), FALSE);
    if (def) {
        out << Browser{QString::fromUtf8(g_app_info_get_id(def)), QString::fromUtf8(g_app_info_get_name(def))};
    }
    GList *all = g_app_info_get_all_for_type(type.constData());
    for (GList *l = all; l; l = l->next) {
        auto *info = G_APP_INFO(l->data);
        const QString id = QString::fromUtf8(g_app_info_get_id(info));
        // Skips the default in the full list, so it appears exactly once, at the front.
        if (!def || !g_app_info_equal(info, def))
            out << Browser{id, QString::fromUtf8(g_app_info_get_name(info))};
    }
    // Frees the list and drops the reference held for each element.
    g_list_free_full(all, g_object_unref);
    if (def)
        g_object_unref(def);
    return out;
}

platform::Error open(const QUrl &url, const QString &id)
{
    using platform::Error;
    if (!url.isValid() || url.isEmpty())
        return Error::make(Error::CocoaDomain, Error::FileReadUnknown, QStringLiteral("There is no address to open."));
    if (id.isEmpty()) {
        if (QDesktopServices::openUrl(url))
            return {};
        return Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                           QStringLiteral("No browser could open %1.").arg(url.toDisplayString()));
    }
    GDesktopAppInfo *info = g_desktop_app_info_new(id.toUtf8().constData());
    if (!info)
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                           QStringLiteral("The browser \"%1\" is not installed.").arg(id));
    const QByteArray uri = url.toEncoded();
    // The list borrows uri's bytes; uri stays alive until after the launch call.
    GList *uris = g_list_append(nullptr, const_cast<char *>(uri.constData()));
    GError *gerror = nullptr;
    const gboolean ok = g_app_info_launch_uris(G_APP_INFO(info), uris, nullptr, &gerror);
    g_list_free(uris);
    g_object_unref(info);
    if (!ok) {
        // GIO may report failure without an error object, hence the fallback text.
        const QString why = gerror ? QString::fromUtf8(gerror->message) : QStringLiteral("unknown error");
        if (gerror)
            g_error_free(gerror);
        return Error::make(Error::CocoaDomain, Error::FileReadUnknown, why);
    }
    return {};
}

} // namespace DesktopBrowsers
