#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace platform {

class ViewController;

// A top-level window showing one root screen. Presented screens are laid over
// the root inside the window (each in its own layer, newest on top), so they
// follow the window's size and can be found and driven from code.
class Window : public QWidget {
    Q_OBJECT
public:
    enum Level {
        Normal = 0,
        StatusBar = 1000,
        Alert = 2000
    };

    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

    ViewController *rootViewController() const;
    // Shows `controller` filling the window; the previous root disappears.
    // The window does not take ownership.
    void setRootViewController(ViewController *controller);

    int windowLevel() const { return m_level; }
    void setWindowLevel(int level) { m_level = level; }

    void makeKeyAndVisible();
    bool isKeyWindow() const;

    // Redraws the window and everything in it (after an appearance change).
    void setNeedsDisplay();

    // The desktop's "back": pops the navigation stack in front (inside a
    // presented screen first). With `dismissPresented` (Esc) a presented
    // screen with nothing to pop is dismissed too, and an alert is answered
    // with its cancel action; a screen that is modal in presentation stays.
    // Answers whether anything happened. Esc, Alt+Left, Backspace (not in a
    // text field) and the mouse's back button call it.
    bool goBack(bool dismissPresented);

    // Asked when the person closes the window; answering false keeps it open
    // (the handler may then ask and close it later). None: it closes.
    void setCloseRequestHandler(std::function<bool()> handler) { m_closeRequested = std::move(handler); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The root and the presented screens' layers fill the window.
    void layoutLayers();
    // The smallest size at which the current idiom's bars still fit.
    void applyMinimumSize();

    QPointer<ViewController> m_root;
    int m_level = Normal;
    std::function<bool()> m_closeRequested;
};

} // namespace platform
