#include "PlaceholderScreen.h"

#include "platform/ui/Application.h"
#include "platform/ui/IconFont.h"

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
    view->setAttribute(Qt::WA_StyledBackground);
    const bool dark = platform::Application::shared().isDark();
    view->setStyleSheet(dark ? QStringLiteral("#placeholderScreen{background:#000000;}")
                             : QStringLiteral("#placeholderScreen{background:#f2f2f7;}"));
    auto *column = new QVBoxLayout(view);
    column->addStretch(1);
    auto *icon = new QLabel(view);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(platform::IconFont::image(m_glyph, 72, dark ? QColor(99, 99, 102) : QColor(199, 199, 204), QSize(96, 96)));
    auto *text = new QLabel(m_text, view);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color:#8e8e93;font-size:15px;"));
    column->addWidget(icon);
    column->addWidget(text);
    column->addStretch(2);
    return view;
}
