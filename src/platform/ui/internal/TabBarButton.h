#pragma once

#include <QAbstractButton>
#include <QPointer>

#include "platform/ui/TabBarItem.h"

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

} // namespace platform
