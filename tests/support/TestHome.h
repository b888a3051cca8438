#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

// A fresh app home in a temporary folder for every test: AppHome, the
// standard user defaults and the folders are pointed at it, and it is removed
// afterwards. Helpers create files and folders relative to Documents/.
class TestHome : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString home() const;
    QString documents() const;
    // Path of `relative` inside Documents (or absolute when it starts with '/').
    QString docPath(const QString &relative) const;
    // Creates a file (with its folders) and answers its absolute path.
    QString makeFile(const QString &relative, const QByteArray &content = {});
    QString makeFolder(const QString &relative);
    static QByteArray readFile(const QString &path);

private:
    QTemporaryDir m_dir;
};

// Pumps the Qt event loop until `condition` holds or `timeoutMs` pass;
// answers whether the condition held. Use instead of sleeping.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
// Turns the event loop for `ms` (painting, timers, queued work), waiting for
// nothing in particular.
void pumpEvents(int ms);
