#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QMenu;

namespace platform {

class BarButtonItem;
class NavigationItem;

// The bar of a navigation stack: back button, left items, centred title,
// right items. Shows the top screen's NavigationItem and the title of the
// screen below it on the back button.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget *parent = nullptr);

    void setItems(NavigationItem *top, NavigationItem *previous);
    QString titleText() const;
    // Where the title is, in the bar's coordinates.
    QRect titleGeometry() const;
    // The back button, or none while it is hidden.
    QAbstractButton *backButton() const;
    QList<QAbstractButton *> leftButtons() const { return m_leftButtons; }
    QList<QAbstractButton *> rightButtons() const { return m_rightButtons; }
    // A bar too narrow for all its buttons keeps them in an overflow menu
    // (the "more" button at its right end) instead of dropping them: the
    // items there now, and the button (none while everything fits).
    QList<BarButtonItem *> overflowItems() const { return m_overflowItems; }
    QAbstractButton *overflowButton() const;
    // The menu the overflow button opens (made on each call; the caller owns it).
    QMenu *makeOverflowMenu(QWidget *parent) const;

    static int height();

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    // Moves the buttons that do not fit into the overflow menu, the ones
    // nearest the title first.
    void fitButtons();

    QPointer<NavigationItem> m_top;
    QPointer<NavigationItem> m_previous;
    QHBoxLayout *m_left = nullptr;
    QHBoxLayout *m_right = nullptr;
    QLabel *m_title = nullptr;
    QAbstractButton *m_back = nullptr;
    QList<QAbstractButton *> m_leftButtons;
    QList<QAbstractButton *> m_rightButtons;
    QList<BarButtonItem *> m_leftItems;
    QList<BarButtonItem *> m_rightItems;
    QList<BarButtonItem *> m_overflowItems;
    QAbstractButton *m_overflow = nullptr;
};

} // namespace platform
