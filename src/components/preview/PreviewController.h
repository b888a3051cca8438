#pragma once

#include "ArchivePreviewView.h"

#include "platform/foundation/Error.h"
#include "platform/ui/ViewController.h"

#include <QString>

#include <functional>

/*
 * The preview screen: one file, shown by what it holds. Texts (plain, source
 * code, XML property lists) are read a chunk at a time; binary property lists
 * are shown as their XML text; pictures are scaled to fit; PDFs and zip
 * archives are shown by what the application plugs in (setPdfViewFactory,
 * setArchiveLister: a page view, an archive's entries), since components do
 * not use each other. Anything else (audio and video too, for now) is
 * described: icon, name, type, size, dates, and the desktop's applications
 * that open it. A file that cannot be shown the way its kind asks (or whose
 * kind has nothing plugged in) is described too, with the reason.
 *
 * Done (or Esc) runs the done handler; the caller dismisses the screen. With
 * no handler set, the screen dismisses itself.
 */
class PreviewController : public platform::ViewController {
    Q_OBJECT
public:
    enum class Kind {
        Text,
        PropertyList, // binary: converted to XML text
        Picture,
        Pdf,
        Archive,
        Other
    };
    // Binary property lists larger than this are described, not converted.
    static constexpr qint64 MaximumPropertyListBytes = qint64(16) << 20;

    // Makes the widget that shows the PDF at `path` inside `parent` (the
    // document may still be loading in the background). When the file turns
    // out not to open, the widget calls `failed` with a text saying why, and
    // the preview describes the file instead. A widget with a `drawn`
    // property (and its notify signal) tells the preview when its pages are
    // on screen (see isContentDrawn()).
    using PdfViewFactory = std::function<QWidget *(const QString &path, QWidget *parent,
                                                   std::function<void(const QString &error)> failed)>;
    // Reads the entries of the archive at `path`.
    using ArchiveLister = std::function<platform::Error(const QString &path, QList<PreviewArchiveEntry> &entries)>;
    // For every preview made afterwards; main thread.
    static void setPdfViewFactory(PdfViewFactory factory);
    static void setArchiveLister(ArchiveLister lister);

    explicit PreviewController(const QString &path, QObject *parent = nullptr);

    QString path() const { return m_path; }
    Kind kind() const { return m_kind; }
    // What the preview makes of a file, from its first bytes and its name.
    static Kind kindOfFile(const QString &path);

    void setDoneHandler(std::function<void(PreviewController *)> handler) { m_onDone = std::move(handler); }
    void done();

    // The widget that shows the file (TextPreviewView, PicturePreviewView,
    // the PDF factory's widget, ArchivePreviewView or FileInfoPreviewView);
    // made with the view.
    QWidget *contentView();
    // The content view has drawn the file: at once for most kinds; a
    // content view with a `drawn` property says so itself.
    bool isContentDrawn() const override;

protected:
    QWidget *loadView() override;
    void viewDidAppear(bool animated) override;
    QWidget *initialFocusWidget() const override;

private Q_SLOTS:
    void contentDidDraw();

private:
    // Passes the content view's `drawn` notifications on as contentDrawn().
    void followDrawing(QWidget *content);
    QWidget *makeContent(QWidget *parent);
    QWidget *describe(QWidget *parent, const QString &note);
    void replaceContent(QWidget *content);

    QString m_path;
    Kind m_kind;
    std::function<void(PreviewController *)> m_onDone;
    QWidget *m_content = nullptr;
};
