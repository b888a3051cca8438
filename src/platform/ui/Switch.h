#pragma once

#include <QWidget>

namespace platform {

// An on/off switch drawn as a pill; the "on" colour comes from the shared
// appearance. A tap toggles it and emits toggled().
class Switch : public QWidget {
    Q_OBJECT
public:
    explicit Switch(QWidget *parent = nullptr);
    bool isOn() const { return m_on; }
    // Setting from code does not emit toggled().
    void setOn(bool on);
    void tap();
    QSize sizeHint() const override { return {51, 31}; }

Q_SIGNALS:
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_on = false;
};

} // namespace platform
