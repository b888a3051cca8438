#pragma once

#include <QString>

#include <functional>

namespace platform {

class ViewController;

// Screens by storyboard name and identifier. Each part of the program
// registers how to make its screens; instantiate() makes a new one each time.
class Storyboard {
public:
    using Factory = std::function<ViewController *()>;

    explicit Storyboard(const QString &name) : m_name(name) {}
    QString name() const { return m_name; }

    static void registerScreen(const QString &storyboard, const QString &identifier, Factory factory);
    static bool hasScreen(const QString &storyboard, const QString &identifier);

    // A new screen, or none (with a warning) for an unknown identifier.
    ViewController *instantiateViewController(const QString &identifier) const;
    // The screen registered under the identifier "" (the storyboard's initial one).
    ViewController *instantiateInitialViewController() const;

private:
    QString m_name;
};

} // namespace platform
