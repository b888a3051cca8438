#pragma once

#include "TestHome.h"

#include "CloudControl.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/EmbeddedCloudServer.h"
#include "platform/ubiquity/SyncEngine.h"

#include <QStringList>

// A fresh app home with a cloud drive whose default container is
// "iCloud.org.example.Notes" ("Notes"), and the control tool at hand as the
// other device.
class CloudTestHome : public TestHome {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs before the drive is made: a fixture that puts the drive on another server sets it up here.
    virtual void prepareServer() {}

    platform::CloudDrive &drive() { return platform::CloudDrive::shared(); }
    platform::SyncEngine &engine() { return *drive().engine(); }
    // Documents folder of the default container, and a path inside it.
    QString cloudDocs() const { return m_docs; }
    QString cloudPath(const QString &name) const { return m_docs + QLatin1Char('/') + name; }
    QString rel(const QString &name) const;
    // Runs a control-tool command in this process; answers its output.
    QString ctl(const QStringList &args, int *status = nullptr);
    std::optional<platform::SyncItem> record(const QString &name);
    platform::DownloadStatus status(const QString &name);
    void writeLocal(const QString &name, const QByteArray &content);

    static inline const QString Container = QStringLiteral("iCloud.org.example.Notes");

private:
    QString m_docs;
};
