#pragma once

#include "activities/SaveTableViewController.h"
#include "components/imageeditor/ImageEditorViewController.h"
#include "EditorScreenSupport.h"
#include "platform/foundation/Error.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class BVTableSender;
class QAbstractButton;

/*
 * The screen that edits one picture and saves it: the editor component fills
 * it; "Done" writes the edited picture in place in the file's own format, so
 * that its name and content agree (ImageFileEncoder::inPlaceFormat(): the
 * format the name's extension stands for, else the content's; JPEG at the
 * quality its size goal allows, WebP lossless when the file was, HEIC through
 * libheif), or, for a new image, where the save screen the user fills in says
 * (PNG or JPEG). A picture in a format that is not written (GIF) is never
 * written over: Done and Save say so and offer Save as Copy. Local files are
 * replaced atomically; cloud files go through the iCloud store's document
 * write.
 *
 * A save that fails leaves the screen up with the edits and says why; a save
 * that succeeds posts "batchActionFinished" (editor saved), selects the file
 * in the browsers and dismisses the screen. "Cancel" dismisses it and writes
 * nothing.
 *
 * Two saves keep the screen open: "Save" (Ctrl+S) writes in place as Done
 * does, "Save as Copy" (Ctrl+Shift+S) writes a new file through the save
 * screen and goes on editing the original. After either, "Undo Save" puts
 * the last save back: the file's bytes from before the screen first wrote it
 * are kept until the screen closes and are written back exactly (a copy is
 * removed).
 *
 * Saving an animated picture (WebP) in place keeps one frame: the user is
 * asked first, and may save a copy instead.
 *
 * A local picture opened from a folder offers the folder's other pictures
 * (PictureReader's extensions, in name order) with Previous and Next; changes
 * not saved are discarded only after the user agrees.
 *
 * Opening: openFile() for a local picture, openCloudData() for a cloud
 * document's contents, newImage() for a blank one. The picture is read and
 * decoded on a worker; once its preview is ready the screen is presented over
 * `presenter` (full screen, cross-dissolve) and `opened` hears it, or, after
 * telling the user once that the picture cannot be decoded, hears null.
 */
class ImageDocumentViewController : public platform::ViewController,
                                    private ImageEditorDelegate,
                                    private SaveTableViewDelegate {
    Q_OBJECT
public:
    // The types offered for a new image and for an existing one (same descriptions).
    static QStringList newImageTypes();
    static QStringList existingImageTypes();
    // The most bytes of a file kept so that its save can be undone.
    static constexpr qint64 MaxUndoBytes = qint64(512) * 1024 * 1024;
    // The most pictures of a folder that Previous and Next go through.
    static constexpr int MaxSiblings = 100'000;

    using Opened = std::function<void(ImageDocumentViewController *screen)>;
    static void openFile(const QString &filePath, platform::ViewController *presenter, Opened opened = {});
    static void openCloudData(const QUrl &url, const QByteArray &data, platform::ViewController *presenter,
                              Opened opened = {});
    // A blank image of `pixels` (the screen's size), "New Image.jpg" in `folder`.
    static ImageDocumentViewController *newImage(const QSize &pixels, const QString &folder, bool ubique,
                                                 platform::ViewController *presenter);

    explicit ImageDocumentViewController(std::unique_ptr<ImageSource> image, QObject *parent = nullptr);
    explicit ImageDocumentViewController(const QImage &image, QObject *parent = nullptr);
    ~ImageDocumentViewController() override;

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }
    // The folder of the file.
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    bool ubique() const { return m_ubique; }
    void setUbique(bool ubique) { m_ubique = ubique; }
    bool newFile() const { return m_newFile; }
    void setNewFile(bool newFile) { m_newFile = newFile; }
    QSizeF originalSize() const { return m_originalSize; }
    quint64 originalFileSize() const { return m_originalFileSize; }
    // The edited picture from "Done" until it has been written.
    QImage iimage() const { return m_image; }

    // The browser whose screen names the "batchActionFinished" notification
    // (the tab's current browser); none posts it without object.
    void setBrowser(BVTableSender *browser);

    // Made with the view.
    ImageEditorViewController *editor() const { return m_editor; }

    // What the bar's buttons do.
    void save();
    void saveAsCopy();
    void undoSave();
    bool canUndoSave() const { return m_undo.has_value(); }
    // Changes since the last save (or the opening).
    bool hasUnsavedChanges() const;
    // The folder's pictures Previous and Next go through, once listed.
    QStringList siblings() const { return m_siblings; }

    // The save screen's answer: the full path to write in its selected type
    // and store, or nothing (cancelled: nothing is written, the screen stays).
    void saveFileDetails(SaveTableViewController *screen, const std::optional<QString> &file) override;
    // Writes the edited picture to `fullPath` in `format` (PictureReader's
    // names; JPEG for its size goal). `cloud` writes through the iCloud
    // store. Encodes on a worker; the end is announced by saveFinished().
    void writeImage(const QString &fullPath, const QByteArray &format, bool cloud);
    // The save screen presented for a new image or a copy, while it is up.
    SaveTableViewController *saveScreen() const;
    // The last failed write (cleared by the next write).
    platform::Error lastError() const { return m_lastError; }
    bool isSaving() const { return m_saving; }
    // The JPEG quality of the last JPEG write (0 to 100).
    int lastQuality() const { return m_lastQuality; }

Q_SIGNALS:
    // A write has ended: written (after Done the screen is being dismissed),
    // or failed (the screen stays and shows why).
    void saveFinished(bool saved);
    // An undone save has been put back (or failed to be).
    void undoFinished(bool undone);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How a save ends: Done closes the screen, the others keep it open.
    enum class SaveKind {
        Done,
        InPlace,
        Copy
    };
    // A file as it was before this screen wrote it.
    struct Undo {
        QString path;
        QUrl cloudUrl;
        bool existed = false;
        QByteArray bytes;
    };

    void imageEditorDidFinish(ImageEditorViewController *editor, const QImage &image) override;
    void imageEditorDidCancel(ImageEditorViewController *editor) override;
    void imageEditorDidAskForPicture(ImageEditorViewController *editor, int step) override;
    // The picture is here: save it the way `kind` says.
    void startSave(SaveKind kind, const QImage &image);
    // The format the picture shown is saved in place in; empty when it cannot be.
    QByteArray inPlaceFormat() const;
    // Says the picture cannot be saved in place, and offers a copy.
    void askToSaveACopy(const QImage &image);
    // A save screen (in its navigation controller) set up for this picture.
    platform::NavigationController *prepareSaveScreen(const QString &suggestedName);
    void writeData(const QString &fullPath, const QByteArray &data, int quality, bool cloud,
                   std::optional<Undo> before);
    void finishSave(const QString &fullPath);
    void failSave(const QString &fullPath, const platform::Error &error);
    void syncBarButtons();
    // Previous and next.
    void listSiblings();
    void showSibling(int index);
    QString currentFilePath() const;
    // Presents `screen` over the top of `presenter`; deletes it and answers
    // nothing when it cannot be presented.
    static ImageDocumentViewController *presentOver(ImageDocumentViewController *screen,
                                                    platform::ViewController *presenter);
    static void presentWhenLoaded(std::unique_ptr<ImageSource> source, const QString &name, const QString &folder,
                                  const QUrl &cloudUrl, platform::ViewController *presenter, Opened opened);

    std::unique_ptr<ImageSource> m_source; // until the editor takes it
    QPointer<ImageEditorViewController> m_editor;
    QImage m_image;
    QString m_fileName;
    QString m_path;
    QUrl m_url;
    bool m_ubique = false;
    bool m_newFile = false;
    QSizeF m_originalSize;
    quint64 m_originalFileSize = 0;
    QPointer<platform::ViewController> m_browserScreen;
    QPointer<platform::NavigationController> m_saveNavigation;
    editor::SaveProgress m_progress;
    platform::Error m_lastError;
    bool m_saving = false;
    SaveKind m_saveKind = SaveKind::Done;
    int m_lastQuality = 0;
    bool m_landscape = false;
    int m_savedRevision = 0;
    bool m_animationReplaceAgreed = false; // for the picture shown
    std::optional<Undo> m_undo;
    QStringList m_siblings;
    int m_siblingIndex = -1;
    QAbstractButton *m_saveButton = nullptr;
    QAbstractButton *m_copyButton = nullptr;
    QAbstractButton *m_undoSaveButton = nullptr;
};
