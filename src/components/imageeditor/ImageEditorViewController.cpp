/*
 * Runs an editing session on one ImageSource. Each user action becomes an ImageEdit operation
 * handed to addEdit, which bumps the revision, records the operation in m_edits and calls
 * refreshImageView. That re-renders the screen proxy, hands it to the canvas and calls
 * syncControls to match buttons, sliders and option pages to the state. Slider moves wait in
 * m_pendingAdjust until committed, by leaving the Adjust tool or starting a full render. done()
 * goes through renderFull, which waits for the full decode and replays the list on a worker before
 * the delegate gets the picture.
 */
#include "ImageEditorViewController.h"

#include "CropGeometry.h"
#include "ImageCanvas.h"
#include "ImageEditRenderer.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/AlertController.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>

using platform::AlertAction;
using platform::AlertController;

// Values follow Ratio's convention: 0 is free and -1 the current frame's own ratio, which
// ratioValue resolves.
QList<ImageEditorViewController::Ratio> ImageEditorViewController::cropRatios()
{
    return {{QStringLiteral("Free"), 0},        {QStringLiteral("Original"), -1}, {QStringLiteral("Square"), 1.0},
            {QStringLiteral("3:2"), 3.0 / 2.0}, {QStringLiteral("4:3"), 4.0 / 3.0}, {QStringLiteral("16:9"), 16.0 / 9.0}};
}

// With no source the list starts with an empty size; watchSource and sourceReady rebuild it once a
// size is known.
ImageEditorViewController::ImageEditorViewController(std::unique_ptr<ImageSource> source, QObject *parent)
    : ViewController(parent), m_source(std::move(source)), m_edits(m_source ? m_source->size() : QSize())
{
    m_penColor = defaultPenColor();
}

ImageEditorViewController::~ImageEditorViewController() = default;

void ImageEditorViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // The keys go to the editor from the start.
    if (m_canvas)
        m_canvas->setFocus();
}

bool ImageEditorViewController::isReady() const
{
    return m_source && m_source->status() == ImageSource::Status::Ready;
}

void ImageEditorViewController::setSource(std::unique_ptr<ImageSource> source)
{
    // Disconnects the old source from this controller, so a late ready or failed signal from it
    // cannot reach the new session.
    if (m_source)
        m_source->disconnect(this);
    m_source = std::move(source);
    m_pendingAdjust.reset();
    m_tool = Tool::None;
    // The list is rebuilt with a real size only when the source is ready; a loading source gets
    // its size in sourceReady.
    m_edits = ImageEditList(isReady() ? m_source->size() : QSize());
    // The revision moves on even though the list is now empty, so a revision saved for the old
    // picture no longer matches.
    ++m_revision;
    if (m_canvas) {
        m_canvas->setMode(ImageCanvas::Mode::None);
        // watchSource dereferences the canvas, so it is called only when one exists.
        m_canvas->setImage({}, {});
        watchSource();
    }
    refreshImageView();
}

void ImageEditorViewController::watchSource()
{
    if (!m_source) {
        m_canvas->setMessage(QStringLiteral("No picture."));
        return;
    }
    // Each connection has this controller as context, so it ends when either object is destroyed.
    connect(m_source.get(), &ImageSource::fullLoaded, this, [this] { syncControls(); });
    connect(m_source.get(), &ImageSource::ready, this, [this] { sourceReady(); });
    connect(m_source.get(), &ImageSource::failed, this, [this](const platform::Error &error) {
        m_canvas->setMessage(error.description);
        syncControls();
    });
    switch (m_source->status()) {
    case ImageSource::Status::Loading: m_canvas->setMessage(QStringLiteral("Loading\u2026")); break;
    case ImageSource::Status::Failed: m_canvas->setMessage(m_source->error().description); break;
    case ImageSource::Status::Ready:
        // Ready before the view was made: the edits start on its size.
        if (m_edits.sourceSize() != m_source->size() && m_edits.isEmpty())
            m_edits = ImageEditList(m_source->size());
        m_canvas->setMessage({});
        break;
    }
}

void ImageEditorViewController::sourceReady()
{
    // Any list held before is replaced with an empty one of the decoded size, then the proxy is
    // rendered.
    m_edits = ImageEditList(m_source->size());
    if (m_canvas)
        m_canvas->setMessage({});
    refreshImageView();
}

QAbstractButton *ImageEditorViewController::toolButton(const QString &name) const
{
    // Buttons are matched by their visible text, so Undo and Redo in syncControls depend on those
    // exact labels.
    for (QAbstractButton *button : m_toolButtons)
        if (button->text() == name)
            return button;
    return nullptr;
}

void ImageEditorViewController::setTool(Tool tool)
{
    // Leaving the Adjust tool records the previewed slider values as an edit.
    if (m_tool == Tool::Adjust && tool != Tool::Adjust)
        commitAdjustment();
    m_tool = tool;
    if (m_canvas) {
        switch (tool) {
        // The ratio is resolved against the current frame each time the tool starts, so -1 follows
        // earlier turns and crops.
        case Tool::Crop: m_canvas->setCropRatio(ratioValue(m_cropRatio)); m_canvas->setMode(ImageCanvas::Mode::Crop); break;
        case Tool::Draw: m_canvas->setMode(ImageCanvas::Mode::Draw); break;
        case Tool::Text: m_canvas->setMode(ImageCanvas::Mode::Text); break;
        case Tool::Adjust:
        case Tool::None: m_canvas->setMode(ImageCanvas::Mode::None); break;
        }
    }
    syncControls();
}

void ImageEditorViewController::cancelCurrentTool()
{
    // Unlike setTool, the pending adjustment is dropped rather than committed, and the proxy is
    // rendered without it.
    m_pendingAdjust.reset();
    m_tool = Tool::None;
    if (m_canvas)
        m_canvas->setMode(ImageCanvas::Mode::None);
    refreshImageView();
}

void ImageEditorViewController::refreshImageView()
{
    if (!isReady()) {
        m_display = QImage();
        syncControls();
        return;
    }
    m_display = ImageEditRenderer::renderProxy(m_source->preview(), m_edits,
                                               m_pendingAdjust ? &*m_pendingAdjust : nullptr);
    if (m_canvas)
        m_canvas->setImage(m_display, m_edits.frame().size());
    syncControls();
}

double ImageEditorViewController::ratioValue(double ratio) const
{
    // Non-negative ratios are used as they are. Example: -1 on a 3000×2000 frame gives 1.5; a
    // frame of height 0 gives 0, free.
    if (ratio >= 0)
        return ratio;
    const QSize frame = m_edits.frame().size();
    return frame.height() > 0 ? double(frame.width()) / frame.height() : 0;
}

void ImageEditorViewController::setCropRatio(double ratio)
{
    m_cropRatio = ratio;
    if (m_ratioBox) {
        // Signals are blocked so setting the box does not call back into this method; a ratio not
        // in the box selects the first entry.
        const QSignalBlocker block(m_ratioBox);
        m_ratioBox->setCurrentIndex(std::max(0, m_ratioBox->findData(ratio)));
    }
    if (m_canvas) {
        m_canvas->setCropRatio(ratioValue(ratio));
        m_canvas->setCropRect(CropGeometry::largestRect(m_edits.frame().size(), ratioValue(ratio)));
    }
}

QRect ImageEditorViewController::cropRect() const
{
    // Without a canvas the whole frame is returned, which crop() treats as no change.
    return m_canvas ? m_canvas->cropRect() : QRect(QPoint(0, 0), m_edits.frame().size());
}

void ImageEditorViewController::setCropRect(const QRect &frameRect)
{
    // view() is called so that the view, and with it the canvas, is loaded before m_canvas is
    // used.
    view();
    m_canvas->setCropRect(frameRect);
}

void ImageEditorViewController::applyCrop()
{
    const QRect rect = cropRect();
    setTool(Tool::None);
    crop(rect);
}

void ImageEditorViewController::crop(const QRect &frameRect)
{
    // Clipped to the frame; an empty result or the whole frame records nothing. Example: (-10, 0,
    // 500×400) on a 400×300 frame keeps (0, 0, 400×300), the whole frame, so no edit is added.
    const QRect kept = frameRect.intersected(QRect(QPoint(0, 0), m_edits.frame().size()));
    if (kept.isEmpty() || kept.size() == m_edits.frame().size())
        return;
    addEdit(ImageEdit::Crop{kept});
}

void ImageEditorViewController::rotateClockwise()
{
    addEdit(ImageEdit::Transform{ImageEdit::Turn::Clockwise});
}

void ImageEditorViewController::rotateCounterClockwise()
{
    addEdit(ImageEdit::Transform{ImageEdit::Turn::CounterClockwise});
}

void ImageEditorViewController::flipHorizontally()
{
    addEdit(ImageEdit::Transform{ImageEdit::Turn::FlipHorizontal});
}

void ImageEditorViewController::flipVertically()
{
    addEdit(ImageEdit::Transform{ImageEdit::Turn::FlipVertical});
}

void ImageEditorViewController::previewAdjustment(const ImageEdit::Adjust &adjust)
{
    // Only the proxy changes; the list and the revision stay as they are until commitAdjustment.
    m_pendingAdjust = adjust;
    refreshImageView();
}

void ImageEditorViewController::commitAdjustment()
{
    if (!m_pendingAdjust)
        return;
    const ImageEdit::Adjust adjust = *m_pendingAdjust;
    m_pendingAdjust.reset();
    // A value equal to the one in effect is not recorded, so moving a slider back adds no undo
    // step; the proxy is still redrawn without the pending value.
    if (adjust == m_edits.adjustment())
        refreshImageView();
    else
        addEdit(adjust);
}

ImageEdit::Adjust ImageEditorViewController::adjustment() const
{
    return m_pendingAdjust ? *m_pendingAdjust : m_edits.adjustment();
}

void ImageEditorViewController::addStroke(const QPolygonF &points, const QColor &color, double width)
{
    if (points.isEmpty() || width <= 0)
        return;
    // The current frame's mapping back to source pixels is stored with the stroke, so later crops
    // and turns carry it along.
    addEdit(ImageEdit::Stroke{points, color, width, m_edits.frame().frameToSource()});
}

void ImageEditorViewController::addText(const QString &text, const QPointF &position, const QColor &color,
                                        double pixelSize)
{
    // Text that is only whitespace, or a non-positive size, adds nothing.
    if (text.trimmed().isEmpty() || pixelSize <= 0)
        return;
    addEdit(ImageEdit::Text{text, position, color, pixelSize, m_edits.frame().frameToSource()});
}

void ImageEditorViewController::setPenColor(const QColor &color)
{
    m_penColor = color;
    if (m_canvas)
        m_canvas->setPen(m_penColor, m_penWidth);
}

void ImageEditorViewController::setPenWidth(double screenPixels)
{
    m_penWidth = screenPixels;
    if (m_canvas)
        m_canvas->setPen(m_penColor, m_penWidth);
}

void ImageEditorViewController::askForText(const QPointF &framePoint)
{
    auto *alert = new AlertController(QStringLiteral("Add Text"), {}, AlertController::Style::Alert);
    QLineEdit *field = alert->addTextField();
    // Colour and size are fixed when the alert opens. Size is in frame pixels: a pen of 6 gives
    // max(18, 24) = 24 screen pixels, which at a frameScale of 4 is 96 frame pixels.
    const QColor color = m_penColor;
    // The text is as tall on screen as a few pen widths, at least a readable size.
    const double size = std::max(18.0, m_penWidth * 4) * (m_canvas ? m_canvas->frameScale() : 1.0);
    // The alert may outlive the editor, so the Add action checks this guarded pointer before
    // adding the text.
    QPointer<ImageEditorViewController> self(this);
    alert->addAction(QStringLiteral("Cancel"), AlertAction::Style::Cancel);
    alert->addAction(QStringLiteral("Add"), AlertAction::Style::Default, [self, field, framePoint, color, size](AlertAction *) {
        if (self)
            self->addText(field->text(), framePoint, color, size);
    });
    present(alert, true);
}

bool ImageEditorViewController::undo()
{
    // A pending slider preview is dropped even when there is nothing to undo.
    m_pendingAdjust.reset();
    if (!m_edits.undo())
        return false;
    ++m_revision;
    refreshImageView();
    return true;
}

bool ImageEditorViewController::redo()
{
    m_pendingAdjust.reset();
    if (!m_edits.redo())
        return false;
    ++m_revision;
    refreshImageView();
    return true;
}

void ImageEditorViewController::addEdit(const ImageEdit::Operation &op)
{
    // Edits are ignored until the picture is ready, because the list's source size is not known
    // before.
    if (!isReady())
        return;
    ++m_revision;
    // Any edit other than an adjustment discards the slider preview.
    if (!std::holds_alternative<ImageEdit::Adjust>(op))
        m_pendingAdjust.reset();
    m_edits.add(op);
    // A drag in progress on the canvas is dropped, since its coordinates belong to the frame
    // before this edit.
    if (m_canvas)
        m_canvas->cancelInteraction();
    refreshImageView();
}

void ImageEditorViewController::syncControls()
{
    if (!m_options)
        return;
    // Option pages: 1 crop, 2 adjust, 3 draw and text, 0 none, which hides the stack.
    const int page = m_tool == Tool::Crop ? 1 : m_tool == Tool::Adjust ? 2 : (m_tool == Tool::Draw || m_tool == Tool::Text) ? 3 : 0;
    m_options->setCurrentIndex(page);
    m_options->setVisible(page != 0);
    const ImageEdit::Adjust adjust = adjustment();
    const QList<QPair<QSlider *, double>> values{
        {m_brightness, adjust.brightness}, {m_contrast, adjust.contrast}, {m_saturation, adjust.saturation}};
    for (const auto &[slider, value] : values) {
        const QSignalBlocker block(slider);
        // Sliders hold hundredths, so -1 to 1 maps to -100 to 100; signals are blocked while
        // setting them.
        slider->setValue(int(std::lround(value * 100)));
    }
    const bool ready = isReady();
    // Tool buttons need a ready picture; Undo and Redo also follow the list.
    for (QAbstractButton *button : m_toolButtons)
        button->setEnabled(ready);
    if (QAbstractButton *b = toolButton(QStringLiteral("Undo")))
        b->setEnabled(ready && canUndo());
    if (QAbstractButton *b = toolButton(QStringLiteral("Redo")))
        b->setEnabled(ready && canRedo());
    // Done needs the picture; while the edits are being applied it waits.
    m_doneButton->setEnabled(ready && !m_finished && !m_rendering);
    m_previousButton->setVisible(m_navigation);
    m_nextButton->setVisible(m_navigation);
    m_previousButton->setEnabled(m_hasPrevious);
    m_nextButton->setEnabled(m_hasNext);
    // Navigation keys are on only while navigation is set and no tool is in use.
    for (QObject *key : m_navigationKeys)
        static_cast<QShortcut *>(key)->setEnabled(m_navigation && m_tool == Tool::None);
}

QImage ImageEditorViewController::renderedImage()
{
    if (!isReady())
        return {};
    // Waits for the full decode; a failed decode gives a null image.
    const QImage full = m_source->waitForFull();
    if (full.isNull())
        return {};
    return ImageEditRenderer::render(full, m_edits);
}

void ImageEditorViewController::renderFull(std::function<void(const QImage &)> ready)
{
    // With a render already running or the picture not ready, nothing happens and ready is never
    // called.
    if (m_rendering || !isReady())
        return;
    // Slider moves not yet let go are recorded so the full render includes them.
    commitAdjustment();
    if (m_canvas)
        m_canvas->cancelInteraction();
    m_rendering = true;
    syncControls();
    const QPointer<ImageEditorViewController> self(this);
    const QPointer<ImageSource> source(m_source.get());
    // Called only from render after self has been checked. An alert that cannot be presented is
    // deleted here.
    const auto fail = [self] {
        self->m_rendering = false;
        self->syncControls();
        const QString reason = self->m_source ? self->m_source->fullError().description : QString();
        auto *alert = new AlertController(QStringLiteral("Error"),
                                          reason.isEmpty() ? QStringLiteral("The picture cannot be decoded.") : reason,
                                          AlertController::Style::Alert);
        alert->addAction(QStringLiteral("OK"), AlertAction::Style::Cancel);
        if (!self->present(alert, true))
            delete alert;
    };
    // Once the full picture is there: the edits are replayed on a worker
    // (the list is copied; the picture is shared, never written).
    const auto render = [self, source, ready, fail] {
        // Does nothing if the editor or source is gone or the source was replaced meanwhile, so a
        // late decode of an old picture is not rendered.
        if (!self || !source || source != self->m_source.get())
            return;
        const QImage full = source->full();
        if (full.isNull()) {
            fail();
            return;
        }
        const ImageEditList edits = self->m_edits;
        platform::Dispatch::global([self, full, edits, ready] {
            const QImage image = ImageEditRenderer::render(full, edits);
            // Back on the main thread, m_rendering is cleared, re-enabling Done, and ready is
            // called only if the editor still exists.
            platform::Dispatch::main([self, image, ready] {
                if (!self)
                    return;
                self->m_rendering = false;
                self->syncControls();
                ready(image);
            });
        });
    };
    // Already decoded: renders at once, without waiting for a signal.
    if (m_source->isFullLoaded()) {
        render();
        return;
    }
    // The connection handle is shared with its own slot, so the slot disconnects itself after the
    // first fullLoaded.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(m_source.get(), &ImageSource::fullLoaded, this, [once, render] {
        QObject::disconnect(*once);
        render();
    });
    // The decode is requested after connecting, so a fullLoaded emitted during requestFull is not
    // missed.
    m_source->requestFull();
}

void ImageEditorViewController::done()
{
    if (m_finished)
        return;
    const QPointer<ImageEditorViewController> self(this);
    // The delegate gets the image only while the editor exists; a failed decode never reaches it.
    renderFull([self](const QImage &image) {
        if (self && self->m_delegate)
            self->m_delegate->imageEditorDidFinish(self, image);
    });
}

void ImageEditorViewController::cancel()
{
    // The edit list is left as it is; only the preview and any drag are dropped before the
    // delegate hears.
    m_pendingAdjust.reset();
    if (m_canvas)
        m_canvas->cancelInteraction();
    if (m_delegate)
        m_delegate->imageEditorDidCancel(this);
}

void ImageEditorViewController::setNavigation(bool hasPrevious, bool hasNext)
{
    // Navigation stays on once set; later calls only change which buttons are enabled.
    m_navigation = true;
    m_hasPrevious = hasPrevious;
    m_hasNext = hasNext;
    syncControls();
}

void ImageEditorViewController::showPicture(int step)
{
    // Steps towards a missing neighbour are ignored; a step of 0 passes through to the delegate.
    if (!m_navigation || (step < 0 && !m_hasPrevious) || (step > 0 && !m_hasNext))
        return;
    if (m_delegate)
        m_delegate->imageEditorDidAskForPicture(this, step);
}
