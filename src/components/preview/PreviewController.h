#pragma once

#include "platform/ui/ViewController.h"

#include <QString>

#include <functional>

class QLabel;
class QPdfDocument;

/*
 * The preview screen: one file, shown by what it holds. Texts (plain, source
 * code, XML property lists) are read a chunk at a time; binary property lists
 * are shown as their XML text; pictures are scaled to fit; PDFs show in the
 * PDF page view; zip archives list their entries. Anything else (audio and
 * video too, for now) is described: icon, name, type, size, dates, and the
 * desktop's applications that open it. A file that cannot be shown the way
 * its kind asks is described too, with the reason.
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

    explicit PreviewController(const QString &path, QObject *parent = nullptr);
    ~PreviewController() override;

    QString path() const { return m_path; }
    Kind kind() const { return m_kind; }
    // What the preview makes of a file, from its first bytes and its name.
    static Kind kindOfFile(const QString &path);

    void setDoneHandler(std::function<void(PreviewController *)> handler) { m_onDone = std::move(handler); }
    void done();

    // The widget that shows the file (TextPreviewView, PicturePreviewView,
    // PdfPageView, ArchivePreviewView or FileInfoPreviewView); made with the view.
    QWidget *contentView();

protected:
    QWidget *loadView() override;
    void viewDidAppear(bool animated) override;

private:
    QWidget *makeContent(QWidget *parent);
    QWidget *describe(QWidget *parent, const QString &note);

    QString m_path;
    Kind m_kind;
    std::function<void(PreviewController *)> m_onDone;
    QPdfDocument *m_pdf = nullptr;
    QWidget *m_content = nullptr;
};
