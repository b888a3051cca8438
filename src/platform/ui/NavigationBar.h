#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace platform {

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

    static int height();

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    QPointer<NavigationItem> m_top;
    QPointer<NavigationItem> m_previous;
    QHBoxLayout *m_left = nullptr;
    QHBoxLayout *m_right = nullptr;
    QLabel *m_title = nullptr;
    QAbstractButton *m_back = nullptr;
    QList<QAbstractButton *> m_leftButtons;
    QList<QAbstractButton *> m_rightButtons;
};

} // namespace platform
