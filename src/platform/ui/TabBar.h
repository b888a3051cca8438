#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "TabBarItem.h"

namespace platform {

class TabBarButton;

// The bar of a tab screen. Items fill the bar's width in equal parts.
class TabBar : public QWidget {
    Q_OBJECT
public:
    explicit TabBar(QWidget *parent = nullptr);

    void setItems(const QList<TabBarItem *> &items);
    // One button per item, in order.
    QList<QAbstractButton *> buttons() const;
    void setSelectedIndex(int index);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool on)
    {
        m_translucent = on;
        update();
    }

    static int barHeight();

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
