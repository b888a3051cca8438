#include "NavigationBar.h"

#include "Application.h"
#include "BarButtonItem.h"
#include "NavigationItem.h"
#include "Theme.h"
#include "platform/foundation/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace platform {

NavigationBar::NavigationBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationBar"));
    setFixedHeight(height());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(2);
    m_left = new QHBoxLayout;
    m_left->setSpacing(2);
    m_right = new QHBoxLayout;
    m_right->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("navigationTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(Theme::current().font(Theme::Font::NavigationTitle));
    Theme::applyTextColor(m_title, Theme::Color::PrimaryText);
    row->addLayout(m_left, 1);
    row->addWidget(m_title, 2);
    row->addLayout(m_right, 1);
    connect(&Application::shared(), &Application::appearanceChanged, this, [this] { rebuild(); });
}

void NavigationBar::setItems(NavigationItem *top, NavigationItem *previous)
{
    if (m_top)
        disconnect(m_top, nullptr, this, nullptr);
    if (m_previous)
        disconnect(m_previous, nullptr, this, nullptr);
    m_top = top;
    m_previous = previous;
    if (top)
        connect(top, &NavigationItem::changed, this, &NavigationBar::rebuild);
    if (previous)
        connect(previous, &NavigationItem::changed, this, &NavigationBar::rebuild);
    rebuild();
}

int NavigationBar::height() { return Theme::current().metric(Theme::Metric::NavigationBarHeight); }

QString NavigationBar::titleText() const { return m_title->text(); }
QRect NavigationBar::titleGeometry() const { return m_title->geometry(); }
QAbstractButton *NavigationBar::backButton() const { return m_back; }

void NavigationBar::rebuild()
{
    auto clear = [](QHBoxLayout *layout) {
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
    };
    clear(m_left);
    clear(m_right);
    m_back = nullptr;
    m_leftButtons.clear();
    m_rightButtons.clear();
    m_title->setText(m_top ? m_top->title() : QString());
    if (!m_top)
        return;
    if (m_previous && !m_top->hidesBackButton() && m_top->leftBarButtonItems().isEmpty()) {
        auto *back = new QToolButton(this);
        back->setObjectName(QStringLiteral("backButton"));
        back->setAutoRaise(true);
        back->setFocusPolicy(Qt::NoFocus);
        back->setCursor(Qt::PointingHandCursor);
        QString text = m_previous->backButtonTitle();
        if (text.isEmpty())
            text = m_previous->title();
        if (text.isEmpty() || text.size() > 14)
            text = L("Back");
        back->setText(QStringLiteral("\u2039 ") + text);
        back->setAccessibleName(L("Back"));
        back->setFont(Theme::current().font(Theme::Font::BackButton));
        Theme::applyStyleSheet(back,
                               QStringLiteral("QToolButton{color:@navigationBarTint;border:none;padding:4px 6px;}"));
        connect(back, &QToolButton::clicked, this, &NavigationBar::backRequested);
        m_left->addWidget(back);
        m_back = back;
    }
    for (BarButtonItem *item : m_top->leftBarButtonItems()) {
        QAbstractButton *b = item->makeButton(this);
        m_left->addWidget(b);
        m_leftButtons.append(b);
    }
    m_left->addStretch(1);
    m_right->addStretch(1);
    for (BarButtonItem *item : m_top->rightBarButtonItems()) {
        if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace)
            continue;
        QAbstractButton *b = item->makeButton(this);
        m_right->addWidget(b);
        m_rightButtons.append(b);
    }
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Theme &theme = Theme::current();
    QColor bg = theme.color(Theme::Color::BarBackground);
    if (theme.barsTranslucent())
        bg.setAlpha(235);
    p.fillRect(rect(), bg);
    p.fillRect(QRect(0, height() - 1, width(), 1), theme.color(Theme::Color::BarSeparator));
}

} // namespace platform
