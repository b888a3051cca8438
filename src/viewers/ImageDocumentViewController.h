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
#include <QUrl>

#include <memory>

class BVTableSender;

/*
 * The screen that edits one picture and saves it: the editor component fills
 * it; "Done" writes the edited picture in place in the file's own format (PNG
 * for "png" and for names of no offered type such as "heic"; JPEG for "jpg"
 * and "jpeg", at the quality its size goal allows; the save screen's type
 * choice for the name decides), or, for a new image, where the save screen
 * the user fills in says (PNG or JPEG). Local files are replaced atomically; cloud
 * files go through the iCloud store's document write.
 *
 * A save that fails leaves the screen up with the edits and says why; a save
 * that succeeds posts "batchActionFinished" (editor saved), selects the file
 * in the browsers and dismisses the screen. "Cancel" dismisses it and writes
 * nothing.
 *
 * Opening: openFile() for a local picture, openCloudData() for a cloud
 * document's contents, newImage() for a blank one; each presents the screen
 * over `presenter` (full screen, cross-dissolve) and answers it, or answers
 * nothing after telling the user once that the picture cannot be decoded.
 */
class ImageDocumentViewController : public platform::ViewController,
                                    private ImageEditorDelegate,
                                    private SaveTableViewDelegate {
    Q_OBJECT
public:
    // The types offered for a new image and for an existing one (same descriptions).
    static QStringList newImageTypes();
    static QStringList existingImageTypes();

    static ImageDocumentViewController *openFile(const QString &filePath, platform::ViewController *presenter);
    static ImageDocumentViewController *openCloudData(const QUrl &url, const QByteArray &data,
                                                      platform::ViewController *presenter);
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

    // The save screen's answer: the full path to write in its selected type
    // and store, or nothing (cancelled: nothing is written, the screen stays).
    void saveFileDetails(SaveTableViewController *screen, const std::optional<QString> &file) override;
    // Writes the edited picture to `fullPath`: type 0 PNG, any other JPEG.
    // `cloud` writes through the iCloud store. Encodes on a worker; the end
    // is announced by saveFinished().
    void writeImage(const QString &fullPath, int selectedType, bool cloud);
    // The save screen presented for a new image, while it is up.
    SaveTableViewController *saveScreen() const;
    // The last failed write (cleared by the next write).
    platform::Error lastError() const { return m_lastError; }
    bool isSaving() const { return m_saving; }
    // The JPEG quality of the last JPEG write (0 to 100).
    int lastQuality() const { return m_lastQuality; }

Q_SIGNALS:
    // A write has ended: written (the screen is being dismissed), or failed
    // (the screen stays and shows why).
    void saveFinished(bool saved);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void imageEditorDidFinish(ImageEditorViewController *editor, const QImage &image) override;
    void imageEditorDidCancel(ImageEditorViewController *editor) override;
    // A save screen (in its navigation controller) set up for this picture.
    platform::NavigationController *prepareSaveScreen();
    void writeData(const QString &fullPath, const QByteArray &data, int quality, bool cloud);
    void finishSave(const QString &fullPath);
    void failSave(const QString &fullPath, const platform::Error &error);
    // Presents `screen` over the top of `presenter`; deletes it and answers
    // nothing when it cannot be presented.
    static ImageDocumentViewController *presentOver(ImageDocumentViewController *screen,
                                                    platform::ViewController *presenter);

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
    int m_lastQuality = 0;
    bool m_landscape = false;
};
