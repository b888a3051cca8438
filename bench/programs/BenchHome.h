#pragma once
// A scratch folder for one benchmark run, on a memory file system where there
// is one, with the app's home inside it and fresh user defaults.
#include "platform/foundation/AppHome.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace bench {

class BenchHome {
public:
    explicit BenchHome(const QString &name)
        : m_dir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/%1-XXXXXX").arg(name) : QString())
    {
        platform::AppHome::setRoot(path() + QStringLiteral("/home"));
        platform::UserDefaults::resetStandard();
    }
    // The scratch folder; the home is its "home" folder.
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace bench
