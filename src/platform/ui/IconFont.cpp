/*
 * Finds the icon font once per process, registers it with Qt's font database, and draws single
 * glyphs from it into transparent pixmaps. state() tries each candidate path in order under
 * std::call_once and caches the first one that loads. The public accessors all read that cache, so
 * a missing font leaves them empty and image() returns blank pixmaps.
 */
#include "IconFont.h"

#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/Bundle.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>

#include <mutex>

namespace platform {

namespace {

struct FontState {
    QString path;
    QString family;
};

const FontState &state()
{
    static FontState s;
    static std::once_flag once;
    // call_once runs the search a single time even when several threads ask first; later calls
    // return the cached result.
    std::call_once(once, [] {
        QStringList candidates;
        const QString env = AppIdentity::environment("ICON_FONT");
        // An explicit path from the environment is tried before the bundled locations.
        if (!env.isEmpty())
            candidates << env;
        const QString rel = QStringLiteral("npm/node_modules/ionicons/fonts/ionicons.ttf");
        const QString appDir = QCoreApplication::applicationDirPath();
        candidates << appDir + QLatin1Char('/') + rel << appDir + QStringLiteral("/../") + rel
                   << Bundle::resourcePath() + QStringLiteral("/fonts/ionicons.ttf"); // installed
        for (const QString &c : candidates) {
            if (!QFileInfo::exists(c))
                continue;
            const int id = QFontDatabase::addApplicationFont(c);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            // A file that exists but that Qt cannot load gives id -1 or no families, and the next
            // candidate is tried.
            if (id >= 0 && !families.isEmpty()) {
                // The canonical path lets fontPath() report the resolved file rather than a "/../"
                // form.
                s.path = QFileInfo(c).canonicalFilePath();
                s.family = families.first();
                return;
            }
        }
        qWarning("platform: icon font not found (set %s_ICON_FONT or run scripts/setup); icons stay empty",
                 qPrintable(AppIdentity::current().environmentPrefix));
    });
    return s;
}

} // namespace

bool IconFont::isAvailable() { return !state().family.isEmpty(); }
QString IconFont::family() { return state().family; }
QString IconFont::fontPath() { return state().path; }

QPixmap IconFont::image(char32_t codePoint, qreal pointSize, const QColor &color, QSize imageSize)
{
    // An invalid size defaults to a square fitting the glyph: a point size of 17.5 gives 18×18.
    if (!imageSize.isValid())
        imageSize = QSize(qCeil(pointSize), qCeil(pointSize));
    // Drawn at twice the pixel count with device pixel ratio 2, so the pixmap still measures
    // imageSize in layout units.
    const qreal ratio = 2.0; // crisp on high-density screens and when scaled
    QPixmap pixmap(imageSize * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    // Without the font the result is a transparent image of the same size, so layouts do not
    // shift.
    if (!isAvailable())
        return pixmap;
    QFont font(family());
    // At least 1 pixel, so a tiny or zero size still gives a valid font.
    font.setPixelSize(qMax(1, qRound(pointSize)));
    font.setStyleStrategy(QFont::PreferAntialias);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(color);
    // The code point becomes a one-character string centred in the logical rectangle.
    p.drawText(QRectF(QPointF(0, 0), QSizeF(imageSize)), Qt::AlignCenter, QString::fromUcs4(&codePoint, 1));
    return pixmap;
}

} // namespace platform
