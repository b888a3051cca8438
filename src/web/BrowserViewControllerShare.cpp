// The share button: the link, the desktop's browsers and the two saves.
#include "BrowserViewController.h"

#include "components/webbrowser/DesktopBrowsers.h"
#include "vocabulary/BVCoordinator.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/AlertController.h"

#include <QClipboard>
#include <QGuiApplication>

using platform::L;

namespace {
constexpr char32_t GlyphCopy = 0xf41b;
constexpr char32_t GlyphBrowser = 0xf3ef;
constexpr char32_t GlyphPDF = 0xf3e8;
constexpr char32_t GlyphWebloc = 0xf4d2;
} // namespace

QList<BrowserViewController::ShareEntry> BrowserViewController::shareEntries()
{
    QList<ShareEntry> out;
    const QPointer<BrowserViewController> self(this);
    auto address = [self] { return self ? (self->currentAddress().isEmpty() ? self->URL() : self->currentAddress()) : QUrl(); };
    out << ShareEntry{L("Copy Link"), QStringLiteral("com.brevane.browser.activity.CopyLink"), GlyphCopy, [address] {
                          const QUrl url = address();
                          if (!url.isEmpty())
                              QGuiApplication::clipboard()->setText(url.toString(QUrl::FullyEncoded));
                      }};
    // Only web addresses go to another program: our archive pages and the
    // start page mean nothing outside.
    const QUrl current = address();
    if (!current.isEmpty() && !current.isLocalFile()) {
        auto openIn = [address](const QString &id) {
            const platform::Error error = DesktopBrowsers::open(address(), id);
            if (error)
                BVCoordinator::shared()->showMessage(nullptr, L("Error"), error.description);
        };
        out << ShareEntry{L("Open in Browser"), QStringLiteral("com.brevane.browser.activity.OpenInDefaultBrowser"),
                          GlyphBrowser, [openIn] { openIn(QString()); }};
        for (const DesktopBrowsers::Browser &b : DesktopBrowsers::forScheme(QStringLiteral("https")))
            out << ShareEntry{L("Open in %1").arg(b.name),
                              QStringLiteral("com.brevane.browser.activity.OpenIn.") + b.id, GlyphBrowser,
                              [openIn, id = b.id] { openIn(id); }};
    }
    out << ShareEntry{L("Save as PDF"), ActivitySaveAsPDF, GlyphPDF, [self] {
                          if (self)
                              self->saveAsPDF();
                      }};
    out << ShareEntry{L("Save as webloc"), ActivitySaveAsWebloc, GlyphWebloc, [self] {
                          if (self)
                              self->saveAsWebloc();
                      }};
    return out;
}

void BrowserViewController::share()
{
    auto *sheet = new platform::AlertController(QString(), QString(), platform::AlertController::Style::ActionSheet);
    for (const ShareEntry &entry : shareEntries()) {
        const auto perform = entry.perform;
        // The sheet is gone when the handler runs, so the entry may present.
        sheet->addAction(entry.title, platform::AlertAction::Style::Default, [perform](platform::AlertAction *) { perform(); });
    }
    sheet->addAction(L("Cancel"), platform::AlertAction::Style::Cancel);
    if (!present(sheet, true))
        delete sheet;
}
