#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QTreeWidget;

// One entry of an archive's directory, as the preview lists it.
struct PreviewArchiveEntry {
    QString name; // the stored name ("folder/file.txt", "folder/")
    quint64 size = 0;
    bool isFolder = false;
    qint64 modified = -1; // seconds since the epoch; -1: unknown
};

// The entries of an archive (names, sizes, dates) with a summary line: how
// many entries and their total size. Very large directories show their
// first MaximumRows entries and say so.
class ArchivePreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaximumRows = 50000;

    explicit ArchivePreviewView(QWidget *parent = nullptr);

    void setEntries(const QList<PreviewArchiveEntry> &entries);
    QTreeWidget *entryList() const { return m_list; }
    QString summary() const;

private:
    QLabel *m_summary;
    QTreeWidget *m_list;
};
