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
 * its own size, date and the device that saved it. A tap resolves the
 * conflict with that version (it becomes the current one; the others go and
 * every conflict is marked resolved) and closes the screen; Cancel closes it
 * and changes nothing. The versions come from the server, read by a worker
 * when the document is set and again with reloadVersions(); a document not
 * on this device is listed all the same, and its download is asked for.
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
    // Reads the versions again (on a worker); the list shows them when they come.
    void reloadVersions();
    // True while the versions are being read or a choice is being applied.
    bool isBusy() const;

    platform::ListView *tableView() const { return m_table; }
    void cancel();

    int numberOfRows(platform::CollectionView *view, int section) override;
    void configureCell(platform::CollectionView *view, platform::Cell *cell, const platform::IndexPath &path) override;
    void didSelectRow(platform::CollectionView *view, const platform::IndexPath &path) override;

protected:
    QWidget *loadView() override;

private:
    void showVersions(quint64 generation, const QList<platform::FileVersion> &versions);

    mutable std::mutex m_mutex;
    quint64 m_generation = 0; // of the last reading asked for
    bool m_loading = false;
    bool m_resolving = false;
    QString m_documentName;
    QList<platform::FileVersion> m_documentVersions;
    platform::ListView *m_table = nullptr;
};
