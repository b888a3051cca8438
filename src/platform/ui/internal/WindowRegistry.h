#pragma once

#include <QList>

namespace platform {

class Window;

namespace internal {

// The windows that exist, in the order they were made, and the key window.
// Windows enter and leave it themselves; Application reads it.
class WindowRegistry {
public:
    static WindowRegistry &shared();

    void add(Window *window);
    // The key window passes to the newest window left.
    void remove(Window *window);
    void makeKey(Window *window) { m_key = window; }
    Window *keyWindow() const { return m_key; }
    QList<Window *> windows() const { return m_windows; }

private:
    QList<Window *> m_windows;
    Window *m_key = nullptr;
};

} // namespace internal
} // namespace platform
