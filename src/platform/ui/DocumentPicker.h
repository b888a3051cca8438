#pragma once

#include "platform/foundation/Error.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

#include <QFileDialog>
class QWidget;

namespace platform {

// The system document picker on the desktop's file dialog (native, through
// the desktop portal where one runs, unless native dialogs are switched off).
// Import and open pick an existing file and report it where it is; export
// copies the document into a chosen folder and move moves it there, reporting
// the new location. A name that is taken in the chosen folder gets " 1",
// " 2", ... before the extension. Exactly one answer is given per
// presentation: picked, cancelled or failed (nothing is left half-written).
class DocumentPicker : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Import = 0,
        Open = 1,
        ExportToService = 2,
        MoveToService = 3
    };

    DocumentPicker(const QStringList &documentTypes, Mode mode, QObject *parent = nullptr);
    DocumentPicker(const QUrl &url, Mode mode, QObject *parent = nullptr);
    ~DocumentPicker() override;

    Mode documentPickerMode() const { return m_mode; }
    QUrl url() const { return m_url; }
    QStringList documentTypes() const { return m_types; }
    // The folder the dialog opens in (the user's home by default).
    void setDirectory(const QString &path) { m_directory = path; }

    // Opens the dialog over `over`'s window and returns at once. False when a
    // dialog is already open or the picker has nothing to export or move.
    bool present(QWidget *over);
    // The open dialog, for tests and scripted use; null when none is open.
    QFileDialog *dialog() const { return m_dialog; }
    // Answers the open dialog as if the user had chosen `path` (a file for
    // import and open, a folder for export and move).
    void choose(const QString &path);
    void cancel();

    // Native dialogs (the portal) unless switched off; offscreen runs never use them.
    static void setUseNativeDialogs(bool on);
    static bool usesNativeDialogs();

    std::function<void(DocumentPicker *, const QUrl &)> didPickDocumentAtURL;
    std::function<void(DocumentPicker *)> wasCancelled;
    std::function<void(DocumentPicker *, const Error &)> didFail;

private:
    void answer(const QString &path);
    void finishCancelled();

    QStringList m_types;
    QUrl m_url;
    Mode m_mode;
    QString m_directory;
    QPointer<QFileDialog> m_dialog;
    bool m_answered = false;
};

// A free path for `name` in `folder`: the name itself, else "base 1.ext", "base 2.ext", ...
QString freePathInFolder(const QString &folder, const QString &name);

} // namespace platform
