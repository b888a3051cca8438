#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace platform {

class BarButtonItem;

// What a screen shows in the navigation bar while it is on top: its title,
// the buttons on the left and right, and whether the back button shows.
// The items are not owned; give them the screen as parent.
class NavigationItem : public QObject {
    Q_OBJECT
public:
    explicit NavigationItem(QObject *parent = nullptr) : QObject(parent) {}

    QString title() const { return m_title; }
    void setTitle(const QString &title)
    {
        m_title = title;
        Q_EMIT changed();
    }
    QList<BarButtonItem *> leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(const QList<BarButtonItem *> &items)
    {
        m_left = items;
        Q_EMIT changed();
    }
    void setLeftBarButtonItem(BarButtonItem *item)
    {
        setLeftBarButtonItems(item ? QList<BarButtonItem *>{item} : QList<BarButtonItem *>{});
    }
    QList<BarButtonItem *> rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(const QList<BarButtonItem *> &items)
    {
        m_right = items;
        Q_EMIT changed();
    }
    void setRightBarButtonItem(BarButtonItem *item)
    {
        setRightBarButtonItems(item ? QList<BarButtonItem *>{item} : QList<BarButtonItem *>{});
    }
    bool hidesBackButton() const { return m_hidesBack; }
    void setHidesBackButton(bool hides)
    {
        m_hidesBack = hides;
        Q_EMIT changed();
    }
    // Shown on the back button of the screen pushed above; empty: the title.
    QString backButtonTitle() const { return m_backTitle; }
    void setBackButtonTitle(const QString &title)
    {
        m_backTitle = title;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    QString m_title;
    QString m_backTitle;
    QList<BarButtonItem *> m_left;
    QList<BarButtonItem *> m_right;
    bool m_hidesBack = false;
};

} // namespace platform
