/*
 * Holds the app's options and builds the menu's rows from them, with "Browse…" between the First
 * and Last options; each row's button calls pressRow and Cancel calls cancel. m_answered lets only
 * the first answer count: pressRow, cancel and viewDidDisappear all check and set it. finish
 * dismisses the menu when it was presented and runs the follow-up after the dismissal, or at once
 * otherwise.
 */
#include "DocumentMenu.h"

#include "IconFont.h"
#include "Theme.h"

#include "platform/foundation/Localization.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

namespace {
constexpr char32_t kFolderGlyph = 0xF434;
}

DocumentMenu::DocumentMenu(const QStringList &documentTypes, DocumentPicker::Mode mode, QObject *parent)
    : ViewController(parent), m_types(documentTypes), m_mode(mode)
{
}

DocumentMenu::DocumentMenu(const QUrl &url, DocumentPicker::Mode mode, QObject *parent)
    : ViewController(parent), m_url(url), m_mode(mode)
{
}

QString DocumentMenu::browseTitle() { return L("Browse…"); }

void DocumentMenu::addOption(const QString &title, const QPixmap &image, Order order, Handler handler)
{
    m_options.append({title, image, order, std::move(handler)});
}

QList<DocumentMenu::Option> DocumentMenu::rows() const
{
    QList<Option> out;
    for (const Option &o : m_options)
        if (o.order == Order::First)
            out.append(o);
    // The Browse row has no handler, which pressRow reads as the file dialog.
    out.append({browseTitle(), IconFont::image(kFolderGlyph, 34, Qt::black, QSize(42, 42)), Order::First, {}});
    for (const Option &o : m_options)
        if (o.order == Order::Last)
            out.append(o);
    return out;
}

QStringList DocumentMenu::rowTitles() const
{
    QStringList out;
    for (const Option &o : rows())
        out << o.title;
    return out;
}

QPixmap DocumentMenu::imageForOption(const QString &title) const
{
    // Only the app's options are searched, so "Browse…" gets an empty pixmap here although its row
    // shows the folder icon.
    for (const Option &o : m_options)
        if (o.title == title)
            return o.image;
    return {};
}

void DocumentMenu::finish(std::function<void()> then)
{
    // Set before dismissing so that viewDidDisappear, brought on by the dismissal, does not also
    // report a cancel.
    m_answered = true;
    QPointer<DocumentMenu> self(this);
    auto run = [then = std::move(then)] { then(); };
    if (presentingViewController())
        dismiss(true, run);
    else
        run();
}

bool DocumentMenu::pressRow(const QString &title)
{
    if (m_answered)
        return false;
    // The first row with the title wins; among equal titles only the earliest can be pressed.
    for (const Option &o : rows()) {
        if (o.title != title)
            continue;
        if (o.handler) {
            finish(o.handler);
        } else {
            // A menu made for a URL gives a picker for that URL, otherwise one for the document
            // types, in the menu's mode either way.
            auto *picker = m_url.isEmpty() ? new DocumentPicker(m_types, m_mode) : new DocumentPicker(m_url, m_mode);
            // The handler is copied at the press; it receives the picker, and without one the
            // picker is deleted.
            auto hand = didPickDocumentPicker;
            finish([this, hand, picker] {
                if (hand)
                    hand(this, picker);
                else
                    delete picker;
            });
        }
        return true;
    }
    return false;
}

void DocumentMenu::cancel()
{
    if (m_answered)
        return;
    auto cancelled = wasCancelled;
    finish([this, cancelled] {
        if (cancelled)
            cancelled(this);
    });
}

void DocumentMenu::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // Closed without a choice (Esc, a tap beside the popover).
    if (!m_answered) {
        // Closing with no answer counts as a cancel, reported once.
        m_answered = true;
        if (wasCancelled)
            wasCancelled(this);
    }
}

QWidget *DocumentMenu::loadView()
{
    auto *view = new QWidget;
    Theme::applyStyleSheet(view, QStringLiteral("QPushButton{text-align:left;border:none;padding:6px 12px;"
                                                "color:@primaryText;background:@cardBackground;}"
                                                "QPushButton:pressed{background:@highlight;}"
                                                "QPushButton#cancel{text-align:center;color:@actionSheetTint;}"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(1);
    for (const Option &o : rows()) {
        auto *button = new QPushButton(QIcon(o.image), o.title, view);
        button->setIconSize(QSize(42, 42));
        button->setObjectName(o.title);
        const QString title = o.title;
        // The title is captured by value, so each button presses its own row.
        connect(button, &QPushButton::clicked, this, [this, title] { pressRow(title); });
        layout->addWidget(button);
    }
    layout->addSpacing(8);
    auto *cancelButton = new QPushButton(L("Cancel"), view);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    layout->addWidget(cancelButton);
    layout->addStretch();
    // As tall as the rows: a popover sits right against its control.
    setPreferredContentSize(QSize(320, layout->sizeHint().height()));
    return view;
}

} // namespace platform
