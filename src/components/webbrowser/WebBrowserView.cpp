/*
 * Builds the browser screen from top to bottom (address row, thin progress bar, web view, toolbar)
 * and wires the parts together. Text entered in the address row passes through
 * WebAddress::fromUserInput and leaves as addressEntered. Reload and share only emit signals, so
 * what to load is left to the owner. The page's load and URL signals drive m_loading, the progress
 * bar and updateButtons, which keeps back and forward in step with history and shows stop in place
 * of reload while loading.
 */
#include "WebBrowserView.h"

#include "WebAddress.h"
#include "WebArchiveSchemeHandler.h"

#include "platform/ui/IconFont.h"
#include "platform/ui/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
constexpr char32_t GlyphBack = 0xf3cf;
constexpr char32_t GlyphForward = 0xf3d1;
constexpr char32_t GlyphReload = 0xf49a;
constexpr char32_t GlyphStop = 0xf404;
constexpr char32_t GlyphShare = 0xf4ca;
} // namespace

WebBrowserView::WebBrowserView(QWebEngineProfile *profile, QWidget *parent) : QWidget(parent)
{
    using platform::Theme;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_address = new QLineEdit(this);
    m_address->setPlaceholderText(AddressPlaceholder);
    m_address->setClearButtonEnabled(true);
    m_address->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhUrlCharactersOnly);
    m_address->setFont(Theme::current().font(Theme::Font::NavigationTitle));
    auto *addressRow = new QHBoxLayout;
    addressRow->setContentsMargins(8, 6, 8, 6);
    addressRow->addWidget(m_address);
    layout->addLayout(addressRow);
    connect(m_address, &QLineEdit::returnPressed, this, [this] {
        // When fromUserInput yields an empty QUrl, nothing is emitted.
        const QUrl url = WebAddress::fromUserInput(m_address->text());
        if (!url.isEmpty())
            Q_EMIT addressEntered(url);
    });

    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setFixedHeight(3);
    // Hidden until loadStarted shows it; loadFinished hides it again.
    m_progress->setVisible(false);
    layout->addWidget(m_progress);

    m_view = new QWebEngineView(this);
    // The page is a child of the view and runs on the caller's profile, which must outlive this
    // widget.
    m_page = new QWebEnginePage(profile, m_view);
    m_page->setUrlRequestInterceptor(new WebArchiveSchemeHandler::OfflineInterceptor(m_page));
    m_view->setPage(m_page);
    // Stretch factor 1 gives the view all the height the other rows leave.
    layout->addWidget(m_view, 1);

    auto *bar = new QWidget(this);
    Theme::applyStyleSheet(bar, QStringLiteral("QWidget{background:@barBackground;}"));
    auto *tools = new QHBoxLayout(bar);
    tools->setContentsMargins(8, 4, 8, 4);
    m_back = makeButton(GlyphBack, QStringLiteral("Back"));
    m_forward = makeButton(GlyphForward, QStringLiteral("Forward"));
    m_reload = makeButton(GlyphReload, QStringLiteral("Reload"));
    m_share = makeButton(GlyphShare, QStringLiteral("Share"));
    // Each button is moved into the bar, and a stretch follows every button but the last, so the
    // four spread evenly with back at the left edge and share at the right.
    for (QToolButton *b : {m_back, m_forward, m_reload, m_share}) {
        b->setParent(bar);
        tools->addWidget(b);
        if (b != m_share)
            tools->addStretch(1);
    }
    layout->addWidget(bar);

    connect(m_back, &QToolButton::clicked, m_view, &QWebEngineView::back);
    connect(m_forward, &QToolButton::clicked, m_view, &QWebEngineView::forward);
    // While a load runs the button stops it; otherwise it only asks the owner to reload.
    connect(m_reload, &QToolButton::clicked, this, [this] {
        if (m_loading)
            m_page->triggerAction(QWebEnginePage::Stop);
        else
            Q_EMIT reloadRequested();
    });
    connect(m_share, &QToolButton::clicked, this, &WebBrowserView::shareRequested);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        m_loading = true;
        m_progress->setValue(0);
        m_progress->setVisible(true);
        updateButtons();
    });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int p) { m_progress->setValue(p); });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this] {
        m_loading = false;
        clearProgress();
        updateButtons();
    });
    connect(m_page, &QWebEnginePage::urlChanged, this, [this] { updateButtons(); });
    // Sets the starting state: m_loading is false, so the reload glyph shows.
    updateButtons();
}

WebBrowserView::~WebBrowserView()
{
    // The page goes before the view that shows it, and both before the
    // profile their owner keeps.
    m_view->setPage(nullptr);
    delete m_page;
}

QToolButton *WebBrowserView::makeButton(char32_t glyph, const QString &label)
{
    using platform::Theme;
    auto *b = new QToolButton(this);
    b->setAutoRaise(true);
    b->setAccessibleName(label);
    b->setToolTip(label);
    b->setIcon(QIcon(platform::IconFont::image(glyph, 24, Theme::current().color(Theme::Color::Tint))));
    b->setIconSize(QSize(28, 28));
    // The drawn glyph is stored on the button so updateButtons can tell whether the icon must be
    // redrawn.
    b->setProperty("glyph", quint32(glyph));
    return b;
}

void WebBrowserView::updateButtons()
{
    using platform::Theme;
    m_back->setEnabled(m_view->history()->canGoBack());
    m_forward->setEnabled(m_view->history()->canGoForward());
    const char32_t glyph = m_loading ? GlyphStop : GlyphReload;
    // The icon is rebuilt only when the wanted glyph differs from the stored one, so repeated
    // calls in an unchanged state do no drawing.
    if (m_reload->property("glyph").toUInt() != glyph) {
        m_reload->setIcon(QIcon(platform::IconFont::image(glyph, 24, Theme::current().color(Theme::Color::Tint))));
        m_reload->setProperty("glyph", quint32(glyph));
        m_reload->setAccessibleName(m_loading ? QStringLiteral("Stop") : QStringLiteral("Reload"));
    }
}

void WebBrowserView::setAddressText(const QString &text)
{
    // While the field has focus the person may be typing, so the new text is dropped rather than
    // overwriting their edit.
    if (!m_address->hasFocus())
        m_address->setText(text);
}

void WebBrowserView::clearProgress()
{
    m_progress->setValue(0);
    m_progress->setVisible(false);
}
