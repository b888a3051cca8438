/*
 * Shows a centred glyph with wrapped text below it on the secondary background. The constructor
 * only stores the glyph and text and sets the title, and loadView builds the widgets.
 */
#include "PlaceholderScreen.h"

#include "platform/ui/Application.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString &title, char32_t glyph, const QString &text, QObject *parent)
    : ViewController(parent), m_glyph(glyph), m_text(text)
{
    setTitle(title);
}

QWidget *PlaceholderScreen::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("placeholderScreen"));
    // The object name lets the style sheet's selector reach only this widget, and the attribute
    // lets its background rule paint a plain QWidget.
    view->setAttribute(Qt::WA_StyledBackground);
    using platform::Theme;
    Theme::applyStyleSheet(view, QStringLiteral("#placeholderScreen{background:@secondaryBackground;}"));
    auto *column = new QVBoxLayout(view);
    // The stretches are 1 above and 2 below, so the free height splits 1:2 and the glyph and text
    // sit a third of the way down.
    column->addStretch(1);
    auto *icon = new QLabel(view);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(
        platform::IconFont::image(m_glyph, 72, Theme::current().color(Theme::Color::PlaceholderText), QSize(96, 96)));
    auto *text = new QLabel(m_text, view);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(Theme::current().font(Theme::Font::BarButton));
    Theme::applyTextColor(text, Theme::Color::TertiaryText);
    column->addWidget(icon);
    column->addWidget(text);
    column->addStretch(2);
    return view;
}
