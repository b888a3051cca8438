#pragma once

#include "DesktopApplications.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// What can be said of a file that is not shown: its icon, name, type, size
// and dates, an optional note (why it is not shown), and "Open With": one
// button per desktop application that handles its MIME type.
class FileInfoPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit FileInfoPreviewView(QWidget *parent = nullptr);

    void showFile(const QString &path, const QString &note = {});
    QString mimeType() const { return m_mimeType; }
    QList<DesktopApplication> applications() const { return m_apps; }
    // What a tap on an application's button does.
    bool openWith(const QString &applicationId);
    QString detailText() const;
    QString statusText() const;

private:
    QString m_path;
    QString m_mimeType;
    QList<DesktopApplication> m_apps;
    QLabel *m_icon;
    QLabel *m_name;
    QLabel *m_details;
    QLabel *m_note;
    QLabel *m_status;
    QWidget *m_appsBox;
    QVBoxLayout *m_appsLayout;
};
