/*
 * Wraps a QFileDialog as a document picker that gives one answer per presentation through its
 * three callbacks. present() builds a window-modal dialog, keeps it in m_dialog, and wires its
 * selection, rejection and destruction to answer() and finishCancelled(). m_answered lets
 * whichever of these fires first be the only one reported. Import and open report the chosen file
 * where it is. Export and move carry the document at m_url into the chosen folder under a name
 * from freePathInFolder(), and choose() and cancel() drive the open dialog from code.
 */
#include "DocumentPicker.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

#include <atomic>

namespace platform {

namespace {
// Shared by every picker and read at each present(), so a change only affects dialogs opened
// afterwards.
std::atomic<bool> g_native{true};

bool exportsOrMoves(DocumentPicker::Mode mode)
{
    return mode == DocumentPicker::Mode::ExportToService || mode == DocumentPicker::Mode::MoveToService;
}
} // namespace

QString freePathInFolder(const QString &folder, const QString &name)
{
    const QFileInfo info(name);
    const QString ext = info.suffix();
    // Strips the suffix and its dot: "report.pdf" gives base "report" and dotExt ".pdf",
    // "archive.tar.gz" gives "archive.tar" and ".gz", and "notes" keeps its whole name with no
    // dotExt.
    const QString base = ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
    const QString dotExt = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    QString candidate = folder + QLatin1Char('/') + name;
    // QFileInfo::exists() is false for a dangling symlink, yet the link still holds the name, so
    // it is tested too. With "report.pdf" and "report 1.pdf" taken, the loop returns "report
    // 2.pdf".
    for (int i = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++i)
        candidate = folder + QLatin1Char('/') + base + QLatin1Char(' ') + QString::number(i) + dotExt;
    return candidate;
}

DocumentPicker::DocumentPicker(const QStringList &documentTypes, Mode mode, QObject *parent)
    : QObject(parent), m_types(documentTypes), m_mode(mode), m_directory(QDir::homePath())
{
}

DocumentPicker::DocumentPicker(const QUrl &url, Mode mode, QObject *parent)
    : QObject(parent), m_url(url), m_mode(mode), m_directory(QDir::homePath())
{
}

DocumentPicker::~DocumentPicker()
{
    // The dialog deletes itself when it closes; one still open is deleted later from the event
    // loop.
    if (m_dialog)
        m_dialog->deleteLater();
}

void DocumentPicker::setUseNativeDialogs(bool on) { g_native = on; }

bool DocumentPicker::usesNativeDialogs()
{
    // The offscreen platform has no native dialogs, so it gets Qt's own whatever the switch says.
    return g_native && QGuiApplication::platformName() != QLatin1String("offscreen");
}

bool DocumentPicker::present(QWidget *over)
{
    // One presentation at a time: m_dialog stays set until the dialog answers or is destroyed.
    if (m_dialog)
        return false;
    // Export and move need an existing local file to carry; without one nothing is shown and no
    // callback runs.
    if (exportsOrMoves(m_mode) && (!m_url.isLocalFile() || !QFileInfo::exists(m_url.toLocalFile())))
        return false;
    // Reset so that each presentation can answer once, even after an earlier one answered.
    m_answered = false;
    auto *dialog = new QFileDialog(over ? over->window() : nullptr);
    // Because m_dialog is a QPointer, it reads null once the closed dialog has deleted itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setDirectory(m_directory);
    if (!usesNativeDialogs())
        dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (exportsOrMoves(m_mode)) {
        dialog->setWindowTitle(m_mode == Mode::MoveToService ? L("Move") : L("Export"));
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, m_mode == Mode::MoveToService ? L("Move") : L("Export"));
    } else {
        dialog->setWindowTitle(m_mode == Mode::Import ? L("Import") : L("Open"));
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    dialog->setWindowModality(Qt::WindowModal);
    m_dialog = dialog;
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) { answer(path); });
    connect(dialog, &QFileDialog::rejected, this, [this] { finishCancelled(); });
    // Covers a dialog destroyed without selecting or rejecting; m_answered stops a second report.
    connect(dialog, &QObject::destroyed, this, [this] {
        if (!m_answered)
            finishCancelled();
    });
    // open() does not block, so present() returns before the user answers.
    dialog->open();
    return true;
}

void DocumentPicker::choose(const QString &path)
{
    if (!m_dialog)
        return;
    // answer() clears m_dialog, so a local guard keeps hold of the dialog to close; it turns null
    // if a callback deleted the dialog.
    QPointer<QFileDialog> dialog = m_dialog;
    answer(path);
    // Closing may emit rejected, which finishCancelled() ignores because m_answered is already
    // set.
    if (dialog)
        dialog->close();
}

void DocumentPicker::cancel()
{
    // Rejecting reaches finishCancelled() through the rejected connection. With no dialog open,
    // the cancel is reported directly unless this presentation already answered.
    if (m_dialog)
        m_dialog->reject();
    else
        finishCancelled();
}

void DocumentPicker::finishCancelled()
{
    // Shares the m_answered guard with answer(): the first of the two wins each presentation.
    if (m_answered)
        return;
    m_answered = true;
    m_dialog.clear();
    if (wasCancelled)
        wasCancelled(this);
}

void DocumentPicker::answer(const QString &path)
{
    if (m_answered)
        return;
    m_answered = true;
    m_dialog.clear();
    // An empty selection counts as a cancel.
    if (path.isEmpty()) {
        if (wasCancelled)
            wasCancelled(this);
        return;
    }
    if (!exportsOrMoves(m_mode)) {
        if (didPickDocumentAtURL)
            didPickDocumentAtURL(this, QUrl::fromLocalFile(path));
        return;
    }
    // Export copies, move moves; either into the chosen folder under a free name.
    const QString source = m_url.toLocalFile();
    // A directory is taken as it is; for a file path, the file's folder is used.
    const QString folder = QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath();
    // The document keeps its own file name, numbered when that name is taken in the folder.
    const QString target = freePathInFolder(folder, QFileInfo(source).fileName());
    const Error error = m_mode == Mode::MoveToService ? FileManager::moveItem(source, target)
                                                      : FileManager::copyItem(source, target);
    if (error) {
        // A copy that broke off leaves nothing behind.
        if (m_mode == Mode::ExportToService && QFileInfo::exists(target))
            FileManager::removeItem(target);
        if (didFail)
            didFail(this, error);
        return;
    }
    if (didPickDocumentAtURL)
        didPickDocumentAtURL(this, QUrl::fromLocalFile(target));
}

} // namespace platform
