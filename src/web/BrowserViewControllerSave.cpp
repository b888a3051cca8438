// Saving the page shown: as a PDF or as a web location file, through the
// save screen, into the folder last used for it.
#include "BrowserViewController.h"

#include "components/webbrowser/WebBrowserView.h"
#include "components/webbrowser/WebLocation.h"
#include "vocabulary/BVCoordinator.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QSaveFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using platform::UserDefaults;

namespace {

bool writeAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(data);
    return out.commit();
}

} // namespace

QString BrowserViewController::evaluate(const QString &script)
{
    QString result;
    bool done = false;
    QEventLoop loop;
    page()->runJavaScript(script, [&](const QVariant &value) {
        result = value.toString();
        done = true;
        loop.quit();
    });
    if (!done) {
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) {
        // The page did not answer; its callback must not reach this frame.
        page()->runJavaScript(QString(), [](const QVariant &) {});
    }
    return result;
}

void BrowserViewController::saveAsPDF() { startSave(QStringLiteral("PDF")); }

void BrowserViewController::saveAsWebloc() { startSave(QStringLiteral("WEBOC")); }

SaveTableViewController *BrowserViewController::saveScreen() const
{
    return SaveTableViewController::saveScreenOf(m_saveNavigation);
}

void BrowserViewController::startSave(const QString &mode)
{
    if (m_saveNavigation)
        return;
    m_saveMode = mode;
    UserDefaults &defaults = UserDefaults::standard();
    QUrl folder = defaults.urlForKey(Pref::WebBrowserDirectory);
    if (folder.isEmpty()) {
        folder = QUrl::fromLocalFile(BVCoordinator::shared()->applicationDocumentsDirectory());
        defaults.setURL(Pref::WebBrowserDirectory, folder);
        defaults.synchronize();
    }
    const bool pdf = mode == QLatin1String("PDF");
    const QString folderPath = folder.toLocalFile();
    const QString cloud = platform::AppHome::mobileDocuments();
    // The title may hold a slash or other characters a name may not; the
    // save screen checks the name before it lets the person save.
    platform::NavigationController *navigation = SaveTableViewController::instantiateNavigation(
        {pdf ? QStringList{QStringLiteral("PDF")} : QStringList{QStringLiteral("webloc")},
         pdf ? QStringList{QStringLiteral("Portable Document Format"), QStringLiteral("PDF")}
             : QStringList{QStringLiteral("Webloc"), QStringLiteral("webloc")},
         evaluate(QStringLiteral("document.title")), folderPath,
         folderPath == cloud || folderPath.startsWith(cloud + QLatin1Char('/')), this});
    if (!navigation)
        return;
    m_saveNavigation = navigation;
    if (!present(navigation, true)) {
        delete navigation;
        m_saveNavigation = nullptr;
    }
}

void BrowserViewController::saveFileDetails(SaveTableViewController *screen, const std::optional<QString> &file)
{
    Q_UNUSED(screen);
    m_saveNavigation = nullptr; // on its way out
    if (!file)
        return;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setURL(Pref::WebBrowserDirectory, QUrl::fromLocalFile(QFileInfo(*file).absolutePath()));
    defaults.synchronize();
    if (m_saveMode == QLatin1String("PDF"))
        writePdf(*file);
    else if (m_saveMode == QLatin1String("WEBOC"))
        writeWebloc(*file);
}

void BrowserViewController::writePdf(const QString &path)
{
    // The paper is the page's view turned upright, with 8-point margins.
    const QSize bounds = browserView()->webView()->size();
    const qreal w = qMax(1, qMin(bounds.width(), bounds.height()));
    const qreal h = qMax(1, qMax(bounds.width(), bounds.height()));
    const QPageLayout layout(QPageSize(QSizeF(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch),
                             QPageLayout::Portrait, QMarginsF(8, 8, 8, 8), QPageLayout::Point);
    const QPointer<BrowserViewController> self(this);
    page()->printToPdf(
        [self, path](const QByteArray &data) {
            if (!self)
                return;
            if (data.isEmpty()) {
                qWarning("PDF could not be created");
                Q_EMIT self->saved(path, false);
                return;
            }
            const bool ok = writeAtomically(path, data);
            if (!ok)
                qWarning().noquote() << QStringLiteral("PDF could not be written to %1").arg(path);
            Q_EMIT self->saved(path, ok);
        },
        layout);
}

void BrowserViewController::writeWebloc(const QString &path)
{
    const QUrl address = currentAddress().isEmpty() ? m_URL : currentAddress();
    // Written as a person reads it, with only the escapes that keep its
    // structure ("%26" in a value); readers escape the address again.
    const bool ok = writeAtomically(path, WebLocation::xml(address.toString(QUrl::DecodeReserved)));
    Q_EMIT saved(path, ok);
}
