#include "NavigationBar.h"

#include "Application.h"
#include "BarButtonItem.h"
#include "NavigationItem.h"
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
    QFont f = m_title->font();
    f.setPixelSize(17);
    f.setWeight(QFont::DemiBold);
    m_title->setFont(f);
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

QString NavigationBar::titleText() const { return m_title->text(); }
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
    const QColor tint = Application::shared().navigationBarTintColor();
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
        back->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;font-size:16px;padding:4px 6px;}")
                                .arg(tint.name()));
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
    const bool dark = Application::shared().isDark();
    QColor bg = dark ? QColor(28, 28, 30) : QColor(248, 248, 250);
    if (Application::shared().navigationBarTranslucent())
        bg.setAlpha(235);
    p.fillRect(rect(), bg);
    p.fillRect(QRect(0, height() - 1, width(), 1), dark ? QColor(58, 58, 60) : QColor(216, 216, 220));
}

} // namespace platform
