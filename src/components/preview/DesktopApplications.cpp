/*
 * Connects the preview to GIO's application registry. forMimeType visits the default handler of a
 * MIME type and then the other handlers through forEachApplication, and turns each one GIO would
 * show into a DesktopApplication with describe. launch finds an application by id among all
 * installed ones and gives it the file as a file URI. openInWebBrowser gives a URL to the default
 * handler of https. The GIO references and lists these calls obtain are released before each
 * function returns, and failures come back as platform::Error values with a translated text.
 */
#include "DesktopApplications.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <gio/gio.h>

using platform::Error;

namespace {

// GIO getters can return null, for example an application without an id; a null pointer becomes a
// null QString instead of reaching QString::fromUtf8.
QString fromUtf8(const char *text) { return text ? QString::fromUtf8(text) : QString(); }

// Copies the fields the preview needs without taking a reference, so the result outlives the
// GAppInfo. The icon is serialized by g_icon_to_string, and that string belongs to the caller, so
// it is freed here.
DesktopApplication describe(GAppInfo *info)
{
    DesktopApplication app;
    app.id = fromUtf8(g_app_info_get_id(info));
    app.name = fromUtf8(g_app_info_get_display_name(info));
    if (GIcon *icon = g_app_info_get_icon(info)) {
        gchar *text = g_icon_to_string(icon);
        app.iconName = fromUtf8(text);
        g_free(text);
    }
    return app;
}

// Calls `visit` for every application of `mimeType`, the default first;
// stops when it answers true.
template <typename Visit>
void forEachApplication(const QString &mimeType, Visit visit)
{
    const QByteArray type = mimeType.toUtf8();
    // The default is asked for separately, and FALSE means it need not accept URIs, so any
    // registered default qualifies.
    GAppInfo *preferred = g_app_info_get_default_for_type(type.constData(), FALSE);
    GList *all = g_app_info_get_all_for_type(type.constData());
    bool stop = false;
    if (preferred)
        stop = visit(preferred);
    // Stops as soon as visit answers true. The default was already visited, so it is skipped when
    // GIO lists it again; it appears once, and first.
    for (GList *item = all; item && !stop; item = item->next) {
        auto *info = static_cast<GAppInfo *>(item->data);
        if (preferred && g_app_info_equal(info, preferred))
            continue;
        stop = visit(info);
    }
    // The list entries and the default hold their own references and are dropped only after
    // visiting, so a visitor must not keep the pointer without referencing it.
    g_list_free_full(all, g_object_unref);
    if (preferred)
        g_object_unref(preferred);
}

} // namespace

QList<DesktopApplication> DesktopApplications::forMimeType(const QString &mimeType)
{
    QList<DesktopApplication> apps;
    // Answers false every time, so every handler is considered. Entries GIO says not to show are
    // left out.
    forEachApplication(mimeType, [&apps](GAppInfo *info) {
        if (g_app_info_should_show(info))
            apps << describe(info);
        return false;
    });
    return apps;
}

Error DesktopApplications::launch(const QString &applicationId, const QString &path)
{
    const QFileInfo file(path);
    // A missing file fails before any lookup, and the message names only the file name.
    if (!file.exists())
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                           QCoreApplication::translate("DesktopApplications", "The file \u201c%1\u201d doesn't exist.")
                               .arg(file.fileName()));
    const QByteArray id = applicationId.toUtf8();
    GAppInfo *found = nullptr;
    // Look the entry up among all installed applications by its id.
    GList *all = g_app_info_get_all();
    for (GList *item = all; item; item = item->next) {
        auto *info = static_cast<GAppInfo *>(item->data);
        if (qstrcmp(g_app_info_get_id(info), id.constData()) == 0) {
            // The reference is taken before the list is freed, because freeing the list drops the
            // list's own references.
            found = G_APP_INFO(g_object_ref(info));
            break;
        }
    }
    g_list_free_full(all, g_object_unref);
    if (!found)
        return Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                           QCoreApplication::translate("DesktopApplications", "The application is not installed."));
    const QByteArray uri = QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded();
    // The list only borrows uri's bytes, so g_list_free releases the list without freeing its
    // data.
    GList *uris = g_list_append(nullptr, const_cast<char *>(uri.constData()));
    GError *gerror = nullptr;
    const gboolean started = g_app_info_launch_uris(found, uris, nullptr, &gerror);
    g_list_free(uris);
    // The display name is read while the reference is still held, for the failure text.
    const QString name = fromUtf8(g_app_info_get_display_name(found));
    g_object_unref(found);
    if (!started) {
        // GIO can report failure without setting an error, and the reason is then empty.
        const QString reason = gerror ? fromUtf8(gerror->message) : QString();
        if (gerror)
            g_error_free(gerror);
        return Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                           QCoreApplication::translate("DesktopApplications", "%1 could not be started: %2")
                               .arg(name, reason));
    }
    return {};
}

Error DesktopApplications::openInWebBrowser(const QUrl &url)
{
    GAppInfo *browser = g_app_info_get_default_for_uri_scheme("https");
    // Without a default https handler there is no browser, and no other application is tried.
    if (!browser)
        return Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                           QCoreApplication::translate("DesktopApplications", "No web browser is installed."));
    const QByteArray uri = url.toEncoded();
    GList *uris = g_list_append(nullptr, const_cast<char *>(uri.constData()));
    GError *gerror = nullptr;
    const gboolean started = g_app_info_launch_uris(browser, uris, nullptr, &gerror);
    g_list_free(uris);
    const QString name = fromUtf8(g_app_info_get_display_name(browser));
    g_object_unref(browser);
    if (started)
        return {};
    const QString reason = gerror ? fromUtf8(gerror->message) : QString();
    if (gerror)
        g_error_free(gerror);
    return Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                       QCoreApplication::translate("DesktopApplications", "%1 could not be started: %2").arg(name, reason));
}
