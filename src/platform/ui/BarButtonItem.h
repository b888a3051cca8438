#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

#include <functional>

class QAbstractButton;

namespace platform {

// A button of a navigation bar or toolbar: a title or an image, an enabled
// state, a tag and an action. The bar makes the widget; trigger() is what a
// tap on it does (nothing while disabled).
class BarButtonItem : public QObject {
    Q_OBJECT
public:
    enum class SystemItem {
        None,
        Add,
        Edit,
        Done,
        Cancel,
        Action,
        FlexibleSpace
    };
    using Action = std::function<void(BarButtonItem *)>;

    explicit BarButtonItem(const QString &title, Action action = {}, QObject *parent = nullptr);
    BarButtonItem(const QPixmap &image, Action action = {}, QObject *parent = nullptr);
    BarButtonItem(SystemItem item, Action action = {}, QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    SystemItem systemItem() const { return m_system; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QString accessibilityLabel() const { return m_accessibility; }
    void setAccessibilityLabel(const QString &label) { m_accessibility = label; }
    void setAction(Action action) { m_action = std::move(action); }
    // The "done" look: bold title.
    bool isProminent() const { return m_prominent; }
    void setProminent(bool on)
    {
        m_prominent = on;
        Q_EMIT changed();
    }

    // Runs the action as a tap would; answers false when disabled.
    bool trigger();

    // Makes a button widget for a bar; it follows the item's changes.
    QAbstractButton *makeButton(QWidget *parent);

Q_SIGNALS:
    void changed();
    void triggered();

private:
    QString m_title;
    QPixmap m_image;
    SystemItem m_system = SystemItem::None;
    bool m_enabled = true;
    bool m_prominent = false;
    int m_tag = 0;
    QString m_accessibility;
    Action m_action;
};

} // namespace platform
