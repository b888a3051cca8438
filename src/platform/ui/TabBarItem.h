#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

namespace platform {

// What a screen shows in the tab bar: title, normal and selected image, the
// accessibility label and hint, and a horizontal offset of the title.
class TabBarItem : public QObject {
    Q_OBJECT
public:
    explicit TabBarItem(QObject *parent = nullptr) : QObject(parent) {}

    QString title() const { return m_title; }
    void setTitle(const QString &t)
    {
        m_title = t;
        Q_EMIT changed();
    }
    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &p)
    {
        m_image = p;
        Q_EMIT changed();
    }
    QPixmap selectedImage() const { return m_selected.isNull() ? m_image : m_selected; }
    void setSelectedImage(const QPixmap &p)
    {
        m_selected = p;
        Q_EMIT changed();
    }
    QString accessibilityLabel() const { return m_label; }
    void setAccessibilityLabel(const QString &l)
    {
        m_label = l;
        Q_EMIT changed();
    }
    QString accessibilityHint() const { return m_hint; }
    void setAccessibilityHint(const QString &h)
    {
        m_hint = h;
        Q_EMIT changed();
    }
    // Points the title moves right (negative: left).
    int titleOffset() const { return m_offset; }
    void setTitleOffset(int dx)
    {
        m_offset = dx;
        Q_EMIT changed();
    }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

Q_SIGNALS:
    void changed();

private:
    QString m_title;
    QPixmap m_image;
    QPixmap m_selected;
    QString m_label;
    QString m_hint;
    int m_offset = 0;
    int m_tag = 0;
};

} // namespace platform
