#pragma once

#include "platform/ubiquity/FileVersion.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QString>

#include <mutex>

namespace platform {
class ListView;
}

/*
 * The versions of a document in conflict, the current one first, each with
 * its date and the device that saved it. A tap resolves the conflict with
 * that version (it becomes the current one; the others go and every
 * conflict is marked resolved) and closes the screen; Cancel closes it and
 * changes nothing. The versions are read again whenever the list is counted.
 */
class ConflictViewController : public platform::ViewController,
                               public platform::CollectionDataSource,
                               public platform::CollectionDelegate {
    Q_OBJECT
public:
    // Storyboard "Main", identifier "ConflictResolver".
    static void registerScreens();

    explicit ConflictViewController(QObject *parent = nullptr);

    // The full file-system path of the document in conflict.
    QString documentName() const;
    void setDocumentName(const QString &path);
    QList<platform::FileVersion> documentVersions() const;

    platform::ListView *tableView() const { return m_table; }
    void cancel();

    int numberOfRows(platform::CollectionView *view, int section) override;
    void configureCell(platform::CollectionView *view, platform::Cell *cell, const platform::IndexPath &path) override;
    void didSelectRow(platform::CollectionView *view, const platform::IndexPath &path) override;

protected:
    QWidget *loadView() override;

private:
    mutable std::mutex m_mutex;
    QString m_documentName;
    QList<platform::FileVersion> m_documentVersions;
    platform::ListView *m_table = nullptr;
};
