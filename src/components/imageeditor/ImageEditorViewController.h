#pragma once

#include "ImageEdit.h"
#include "ImageEditList.h"
#include "ImageSource.h"

#include "platform/ui/ViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class ImageCanvas;
class ImageEditorViewController;
class QAbstractButton;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QSlider;
class QStackedWidget;

// Hears how an editing session ends.
class ImageEditorDelegate {
public:
    virtual ~ImageEditorDelegate() = default;
    // The edited picture at full size.
    virtual void imageEditorDidFinish(ImageEditorViewController *editor, const QImage &image) = 0;
    virtual void imageEditorDidCancel(ImageEditorViewController *editor) = 0;
    // The previous (-1) or next (+1) picture was asked for (its button or key).
    virtual void imageEditorDidAskForPicture(ImageEditorViewController *editor, int step)
    {
        Q_UNUSED(editor);
        Q_UNUSED(step);
    }
};

/*
 * A picture editor: crop (free or at a fixed ratio), quarter turns and flips,
 * brightness, contrast and saturation, freehand lines and text, with undo and
 * redo. Editing happens on a screen-sized proxy of the picture: each edit is
 * recorded as an operation (see ImageEditList) and the proxy is re-rendered,
 * so a stroke or a slider move never touches the full picture. "Done" replays
 * the operations once on the full picture, on a worker once the picture's
 * full decode has ended, and hands it to the delegate.
 *
 * The picture shows at the viewport's zoom: fitted but never beyond 100 %
 * until the user zooms (Ctrl+plus and minus, Ctrl+0 fits, Ctrl+1 is 100 %,
 * Ctrl+wheel, pinch) and pans (drag, wheel). A source still loading shows
 * "Loading..." and one that cannot be opened says why; the tools wait for
 * the picture. With navigation on, "Previous" and "Next" (and Left, Right,
 * Page Up and Page Down while no tool is in use) ask the delegate for the
 * neighbouring picture, which it hands over with setSource().
 *
 * Everything a person can do is also a method, so that hosts and tests can
 * drive the editor exactly as the buttons do. Main thread only.
 */
class ImageEditorViewController : public platform::ViewController {
    Q_OBJECT
public:
    enum class Tool {
        None,
        Crop,
        Adjust,
        Draw,
        Text
    };
    struct Ratio {
        QString name;
        double value; // width / height; 0 free, -1 the picture's own
    };
    static QList<Ratio> cropRatios();

    explicit ImageEditorViewController(std::unique_ptr<ImageSource> source, QObject *parent = nullptr);
    ~ImageEditorViewController() override;

    // Another picture: the edits, the tool and the zoom start afresh.
    void setSource(std::unique_ptr<ImageSource> source);
    // The picture is there to edit (not loading, not failed).
    bool isReady() const;
    // Bumped by every edit, undo and redo: a host compares it with the one
    // it saved to tell whether there are changes not written.
    int editRevision() const { return m_revision; }

    ImageEditorDelegate *delegate() const { return m_delegate; }
    void setDelegate(ImageEditorDelegate *delegate) { m_delegate = delegate; }
    ImageSource *source() const { return m_source.get(); }
    const ImageEditList &edits() const { return m_edits; }
    // The frame size after the edits, in full pixels.
    QSize editedSize() const { return m_edits.frame().size(); }

    Tool tool() const { return m_tool; }
    void setTool(Tool tool);
    // Leaves the tool in use without applying what it holds (a crop not yet
    // applied, a line being drawn, slider moves not yet let go).
    void cancelCurrentTool();
    // Renders the proxy again and shows it.
    void refreshImageView();

    // Crop: the ratio kept by the crop tool (0 free, -1 the picture's own).
    void setCropRatio(double ratio);
    double cropRatio() const { return m_cropRatio; }
    QRect cropRect() const;
    void setCropRect(const QRect &frameRect);
    // Applies the crop tool's rectangle and leaves the tool.
    void applyCrop();
    // Crops to a rectangle of the current frame at once.
    void crop(const QRect &frameRect);

    void rotateClockwise();
    void rotateCounterClockwise();
    void flipHorizontally();
    void flipVertically();

    // Shows an adjustment on the proxy; commitAdjustment() records it.
    void previewAdjustment(const ImageEdit::Adjust &adjust);
    void commitAdjustment();
    ImageEdit::Adjust adjustment() const;

    // Lines and text, in frame pixels of the picture as it is now.
    void addStroke(const QPolygonF &points, const QColor &color, double width);
    void addText(const QString &text, const QPointF &position, const QColor &color, double pixelSize);
    QColor penColor() const { return m_penColor; }
    void setPenColor(const QColor &color);
    double penWidth() const { return m_penWidth; }
    void setPenWidth(double screenPixels);

    bool canUndo() const { return m_edits.canUndo(); }
    bool canRedo() const { return m_edits.canRedo(); }
    bool undo();
    bool redo();

    // The proxy as shown now.
    QImage displayedImage() const { return m_display; }
    // The edits replayed on the full picture, waiting for its decode (for
    // tests and workers); null when the picture could not be decoded in full.
    QImage renderedImage();
    // The same without blocking: the full decode is awaited, the edits are
    // replayed on a worker, and `ready` gets the picture on the main thread
    // while the editor exists. When the picture cannot be decoded the user
    // is told once and `ready` is not called.
    void renderFull(std::function<void(const QImage &)> ready);
    bool isRendering() const { return m_rendering; }

    // What "Done" and "Cancel" do.
    void done();
    void cancel();

    // Previous and next: shown once set; enabled as given.
    void setNavigation(bool hasPrevious, bool hasNext);
    void showPicture(int step);
    // A button for the host, in the bar before Done.
    QAbstractButton *addBarButton(const QString &name, std::function<void()> action);
    QAbstractButton *barButton(const QString &name) const;

    // The parts a person touches (load the view).
    QAbstractButton *doneButton() const { return m_doneButton; }
    QAbstractButton *cancelButton() const { return m_cancelButton; }
    QAbstractButton *toolButton(const QString &name) const;
    QAbstractButton *previousButton() const { return m_previousButton; }
    QAbstractButton *nextButton() const { return m_nextButton; }
    ImageCanvas *canvas() const { return m_canvas; }

protected:
    QWidget *loadView() override;
    void viewDidAppear(bool animated) override;

private:
    // ImageEditorViewControllerView.cpp: the widgets.
    static QColor defaultPenColor();
    QWidget *makeToolStrip(QWidget *view);
    QWidget *makeOptions(QWidget *view);
    void addShortcuts(QWidget *view);
    void watchSource();
    void sourceReady();

    void addEdit(const ImageEdit::Operation &op);
    void syncControls();
    void askForText(const QPointF &framePoint);
    double ratioValue(double ratio) const;

    std::unique_ptr<ImageSource> m_source;
    ImageEditList m_edits;
    ImageEditorDelegate *m_delegate = nullptr;
    Tool m_tool = Tool::None;
    double m_cropRatio = 0;
    std::optional<ImageEdit::Adjust> m_pendingAdjust;
    QColor m_penColor;
    double m_penWidth = 6;
    QImage m_display;
    bool m_finished = false;
    bool m_rendering = false;
    int m_revision = 0;
    bool m_navigation = false;
    bool m_hasPrevious = false;
    bool m_hasNext = false;

    ImageCanvas *m_canvas = nullptr;
    QLabel *m_titleLabel = nullptr;
    QStackedWidget *m_options = nullptr;
    QComboBox *m_ratioBox = nullptr;
    QAbstractButton *m_doneButton = nullptr;
    QAbstractButton *m_cancelButton = nullptr;
    QAbstractButton *m_previousButton = nullptr;
    QAbstractButton *m_nextButton = nullptr;
    QHBoxLayout *m_bar = nullptr;
    QList<QAbstractButton *> m_barButtons;
    QList<QObject *> m_navigationKeys;
    QList<QAbstractButton *> m_toolButtons;
    QSlider *m_brightness = nullptr;
    QSlider *m_contrast = nullptr;
    QSlider *m_saturation = nullptr;
};
