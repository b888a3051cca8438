// The share button: the link, the desktop's browsers and the two saves.
#include "BrowserViewController.h"

#include "components/webbrowser/DesktopBrowsers.h"
#include "vocabulary/BVCoordinator.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Device.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/IconFont.h"

#include <QClipboard>
#include <QGuiApplication>

using platform::L;

namespace {
// These are the icon-font glyphs drawn for each share entry.
constexpr char32_t GlyphCopy = 0xf41b;
constexpr char32_t GlyphBrowser = 0xf3ef;
constexpr char32_t GlyphPDF = 0xf3e8;
constexpr char32_t GlyphWebloc = 0xf4d2;
} // namespace

QList<BrowserViewController::ShareEntry> BrowserViewController::shareEntries()
{
    QList<ShareEntry> out;
    const QPointer<BrowserViewController> self(this);
    // The address falls back from currentAddress to URL(): on the start page currentAddress is
    // empty, so m_URL is used. It is read again each time an entry runs, and once the controller
    // is gone it yields an empty URL.
    auto address = [self] { return self ? (self->currentAddress().isEmpty() ? self->URL() : self->currentAddress()) : QUrl(); };
    out << ShareEntry{L("Copy Link"), QStringLiteral("com.brevane.browser.activity.CopyLink"), GlyphCopy, [address] {
                          const QUrl url = address();
                          // The link is copied fully percent-encoded, and an empty address copies
                          // nothing.
                          if (!url.isEmpty())
                              QGuiApplication::clipboard()->setText(url.toString(QUrl::FullyEncoded));
                      }};
    // Only web addresses go to another program: our archive pages and the
    // start page mean nothing outside.
    const QUrl current = address();
    if (!current.isEmpty() && !current.isLocalFile()) {
        auto openIn = [address](const QString &id) {
            // A failure to open is reported to the person as a message, with the error's
            // description.
            const platform::Error error = DesktopBrowsers::open(address(), id);
            if (error)
                BVCoordinator::shared()->showMessage(nullptr, L("Error"), error.description);
        };
        out << ShareEntry{L("Open in Browser"), QStringLiteral("com.brevane.browser.activity.OpenInDefaultBrowser"),
                          GlyphBrowser, [openIn] { openIn(QString()); }};
        // There is one entry per program that handles https. Its activity type ends with that
        // program's id, which keeps the types distinct.
        for (const DesktopBrowsers::Browser &b : DesktopBrowsers::forScheme(QStringLiteral("https")))
            out << ShareEntry{L("Open in %1").arg(b.name),
                              QStringLiteral("com.brevane.browser.activity.OpenIn.") + b.id, GlyphBrowser,
                              [openIn, id = b.id] { openIn(id); }};
    }
    // Both save entries hold only a QPointer, so running one after the controller is deleted does
    // nothing.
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

namespace {

// One of the page's entries as an activity of the share sheet.
class PageActivity : public platform::Activity {
public:
    explicit PageActivity(BrowserViewController::ShareEntry entry) : m_entry(std::move(entry)) {}
    QString activityType() const override { return m_entry.activityType; }
    QString activityTitle() const override { return m_entry.title; }
    QPixmap activityImage() const override
    {
        const bool pad = platform::Device::idiom() == platform::Device::Idiom::Pad;
        // On a pad the glyph and its canvas are larger: 64 points on 80 by 80, instead of 44 on 60
        // by 60.
        return platform::IconFont::image(m_entry.glyph, pad ? 64 : 44, Qt::black, pad ? QSize(80, 80) : QSize(60, 60));
    }
    bool canPerformWithActivityItems(const QVariantList &) const override { return true; }
    void performActivity() override
    {
        // The sheet is gone when this runs, so the entry may present.
        m_entry.perform();
        // The activity is reported as finished successfully whatever the entry did.
        activityDidFinish(true);
    }

private:
    BrowserViewController::ShareEntry m_entry;
};

// The desktop's targets get the page's address as it is.
class PageItems : public platform::ActivityItemSource {
public:
    explicit PageItems(QUrl address) : m_address(std::move(address)) {}
    std::optional<QVariantList> itemsForActivityType(platform::ActivityViewController *, const QString &) override
    {
        // Every activity type gets the same single item, the address taken when the sheet was
        // built.
        return QVariantList{m_address};
    }
    QString subjectForActivityType(platform::ActivityViewController *, const QString &) override { return {}; }

private:
    QUrl m_address;
};

} // namespace

void BrowserViewController::share()
{
    // The same fallback as shareEntries: the shown address, or m_URL when that is empty.
    const QUrl address = currentAddress().isEmpty() ? URL() : currentAddress();
    QList<platform::Activity *> activities;
    for (const ShareEntry &entry : shareEntries())
        activities << new PageActivity(entry);
    auto source = std::make_shared<PageItems>(address);
    // With no address the sheet is given no items, so the desktop's targets get nothing to share.
    auto *sheet = new platform::ActivityViewController(source.get(), 1, activities,
                                                       address.isEmpty() ? QVariantList{} : QVariantList{address});
    // The items' source lives as long as the sheet.
    sheet->setCompletionHandler([source](const QString &, bool) {});
    // When the sheet cannot be presented, it is deleted here because nothing else owns it.
    if (!present(sheet, true))
        delete sheet;
}
