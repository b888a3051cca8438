/*
 * Process-wide windows without duplicates in creation order, plus the key window; removing the key
 * hands that role to the newest remaining window, or none.
 */
#include "WindowRegistry.h"

namespace platform::internal {

WindowRegistry &WindowRegistry::shared()
{
    static WindowRegistry registry;
    return registry;
}

void WindowRegistry::add(Window *window)
{
    if (!m_windows.contains(window))
        m_windows.append(window);
}

void WindowRegistry::remove(Window *window)
{
    m_windows.removeAll(window);
    if (m_key == window)
        m_key = m_windows.isEmpty() ? nullptr : m_windows.last();
}

} // namespace platform::internal
