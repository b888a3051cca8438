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

    // Sizes the window to `wanted` (device points) kept inside the free area
    // of its screen, centred there; its smallest size gives way too. A large
    // scale factor or a small screen must not put the bars out of reach.
    void resizeToFitScreen(const QSize &wanted);
    // The geometry for a window of `wanted` size in the free area `available`
    // (no area: as wanted, where it is).
    static QRect fittedGeometry(const QSize &wanted, const QRect &available);
    // The screen's free area windows are kept in: the screen's available
    // geometry; none on the offscreen platform, whose screen is a stand-in
    // (screenshots and tests draw at the device size). Tests may set one.
    QRect availableArea() const;
    static void setAvailableAreaForTesting(const QRect &area);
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
    // The window system's frame around the window (none before it is shown).
    QMargins decorationMargins() const;

    QPointer<ViewController> m_root;
    int m_level = Normal;
    QSize m_fitSize; // asked of resizeToFitScreen()
    std::function<bool()> m_closeRequested;
};

} // namespace platform
