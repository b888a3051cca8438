#pragma once

#include "platform/foundation/Error.h"

#include <QWidget>

class QLabel;
class QTreeWidget;

// The entries of a zip archive as stored (names, sizes, dates), with a
// summary line: how many entries and their total size. Reads only the
// archive's directory. Very large directories show their first
// MaximumRows entries and say how many more there are.
class ArchivePreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaximumRows = 50000;

    explicit ArchivePreviewView(QWidget *parent = nullptr);

    platform::Error openFile(const QString &path);
    QTreeWidget *entryList() const { return m_list; }
    QString summary() const;

private:
    QLabel *m_summary;
    QTreeWidget *m_list;
};
