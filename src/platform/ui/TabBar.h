#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "TabBarItem.h"

namespace platform {

// One item of the tab bar: the item's image over its title, with the
// accessibility label and hint of the item.
class TabBarButton : public QAbstractButton {
    Q_OBJECT
public:
    TabBarButton(TabBarItem *item, QWidget *parent);
    TabBarItem *item() const { return m_item; }
    QSize sizeHint() const override { return {80, 49}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<TabBarItem> m_item;
};

// The bar of a tab screen. Items fill the bar's width in equal parts.
class TabBar : public QWidget {
    Q_OBJECT
public:
    explicit TabBar(QWidget *parent = nullptr);

    void setItems(const QList<TabBarItem *> &items);
    QList<TabBarButton *> buttons() const { return m_buttons; }
    void setSelectedIndex(int index);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool on) { m_translucent = on; update(); }

    static int barHeight() { return 56; }

Q_SIGNALS:
    void itemTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<TabBarButton *> m_buttons;
    bool m_translucent = true;
};

} // namespace platform
