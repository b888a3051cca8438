#pragma once

#include "BarButtonItem.h"
#include "ViewController.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

#include <QFileDialog>

namespace platform {

// The system document browser: the file dialog (never native, so that it
// can sit inside the screen) under a bar with the app's extra trailing
// buttons. Picking reports the chosen files; the dialog's own cancel button
// does what the first trailing button does.
class DocumentBrowserViewController : public ViewController {
    Q_OBJECT
public:
    explicit DocumentBrowserViewController(const QStringList &contentTypes, QObject *parent = nullptr);

    QStringList contentTypes() const { return m_types; }
    bool allowsDocumentCreation() const { return m_allowsCreation; }
    void setAllowsDocumentCreation(bool on) { m_allowsCreation = on; }
    QList<BarButtonItem *> additionalTrailingNavigationBarButtonItems() const { return m_trailing; }
    void setAdditionalTrailingNavigationBarButtonItems(const QList<BarButtonItem *> &items);
    void setDirectory(const QString &path) { m_directory = path; }

    QFileDialog *fileDialog() const { return m_dialog; }
    // What choosing the files in the dialog does.
    void pickDocuments(const QList<QUrl> &urls);

    std::function<void(DocumentBrowserViewController *, const QList<QUrl> &)> didPickDocumentURLs;

protected:
    QWidget *loadView() override;

private:
    QStringList m_types;
    QString m_directory;
    bool m_allowsCreation = true;
    QList<BarButtonItem *> m_trailing;
    QPointer<QFileDialog> m_dialog;
};

} // namespace platform
