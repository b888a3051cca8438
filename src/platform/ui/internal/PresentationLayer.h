#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QWidget>

namespace platform {

// One presented screen inside a window: a backdrop over the whole window and
// the screen's view placed as its presentation style asks. Internal to the
// toolkit; found by tests through ViewController::presentedViewController().
class PresentationLayer : public QWidget {
    Q_OBJECT
public:
    PresentationLayer(QWidget *window, ViewController *controller, QWidget *content);
    void layoutContent();
    // The rectangle the content gets inside the layer.
    QRect contentRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool dims() const;
    bool fillsWindow() const;

    QPointer<ViewController> m_controller;
    QPointer<QWidget> m_content;
    ViewController::PresentationStyle m_style;
};

} // namespace platform
