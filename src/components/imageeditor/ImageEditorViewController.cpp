#include "ImageEditorViewController.h"

#include "CropGeometry.h"
#include "ImageCanvas.h"
#include "ImageEditRenderer.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using platform::AlertAction;
using platform::AlertController;
using platform::Theme;

namespace {

// The pens a line or a text can take.
const QList<QColor> &penColors()
{
    static const QList<QColor> colors{QColor(255, 255, 255), QColor(0, 0, 0),   QColor(229, 57, 53),
                                      QColor(253, 216, 53),  QColor(67, 160, 71), QColor(30, 136, 229)};
    return colors;
}

QToolButton *makeButton(const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(text);
    button->setAutoRaise(true);
    return button;
}

QSlider *makeSlider(QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(-100, 100);
    return slider;
}

} // namespace

QList<ImageEditorViewController::Ratio> ImageEditorViewController::cropRatios()
{
    return {{QStringLiteral("Free"), 0},        {QStringLiteral("Original"), -1}, {QStringLiteral("Square"), 1.0},
            {QStringLiteral("3:2"), 3.0 / 2.0}, {QStringLiteral("4:3"), 4.0 / 3.0}, {QStringLiteral("16:9"), 16.0 / 9.0}};
}

ImageEditorViewController::ImageEditorViewController(std::unique_ptr<ImageSource> source, QObject *parent)
    : ViewController(parent), m_source(std::move(source)), m_edits(m_source ? m_source->size() : QSize())
{
    m_penColor = penColors().at(2);
}

ImageEditorViewController::~ImageEditorViewController() = default;

QWidget *ImageEditorViewController::loadView()
{
    auto *view = new QWidget;
    Theme::applyStyleSheet(view, QStringLiteral("QToolButton{color:@tint;} QLabel{color:@primaryText;}"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    m_cancelButton = makeButton(QStringLiteral("Cancel"), view);
    m_doneButton = makeButton(QStringLiteral("Done"), view);
    m_titleLabel = new QLabel(title(), view);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(Theme::current().font(Theme::Font::NavigationTitle));
    connect(this, &ViewController::titleChanged, m_titleLabel, &QLabel::setText);
    bar->addWidget(m_cancelButton);
    bar->addWidget(m_titleLabel, 1);
    bar->addWidget(m_doneButton);
    layout->addLayout(bar);
    connect(m_cancelButton, &QToolButton::clicked, this, [this] { cancel(); });
    connect(m_doneButton, &QToolButton::clicked, this, [this] { done(); });

    m_canvas = new ImageCanvas(view);
    m_canvas->strokeFinished = [this](const QPolygonF &line, const QColor &color, double width) {
        addStroke(line, color, width);
    };
    m_canvas->textRequested = [this](const QPointF &p) { askForText(p); };
    layout->addWidget(m_canvas, 1);

    // The options of the tool in use, one page per tool.
    m_options = new QStackedWidget(view);
    m_options->addWidget(new QWidget(m_options)); // none
    auto *cropPage = new QWidget(m_options);
    auto *cropRow = new QHBoxLayout(cropPage);
    auto *ratios = new QComboBox(cropPage);
    m_ratioBox = ratios;
    ratios->setObjectName(QStringLiteral("ratios"));
    for (const Ratio &ratio : cropRatios())
        ratios->addItem(ratio.name, ratio.value);
    connect(ratios, &QComboBox::activated, this, [this, ratios](int index) {
        setCropRatio(ratios->itemData(index).toDouble());
    });
    auto *apply = makeButton(QStringLiteral("Apply"), cropPage);
    connect(apply, &QToolButton::clicked, this, [this] { applyCrop(); });
    cropRow->addWidget(ratios);
    cropRow->addStretch();
    cropRow->addWidget(apply);
    m_options->addWidget(cropPage);

    auto *adjustPage = new QWidget(m_options);
    auto *adjustRows = new QVBoxLayout(adjustPage);
    m_brightness = makeSlider(adjustPage);
    m_contrast = makeSlider(adjustPage);
    m_saturation = makeSlider(adjustPage);
    const QList<QPair<QString, QSlider *>> sliders{{QStringLiteral("Brightness"), m_brightness},
                                                   {QStringLiteral("Contrast"), m_contrast},
                                                   {QStringLiteral("Saturation"), m_saturation}};
    for (const auto &[name, slider] : sliders) {
        auto *row = new QHBoxLayout;
        slider->setObjectName(name);
        row->addWidget(new QLabel(name, adjustPage));
        row->addWidget(slider, 1);
        adjustRows->addLayout(row);
        connect(slider, &QSlider::valueChanged, this, [this] {
            previewAdjustment({m_brightness->value() / 100.0, m_contrast->value() / 100.0,
                               m_saturation->value() / 100.0});
        });
        connect(slider, &QSlider::sliderReleased, this, [this] { commitAdjustment(); });
    }
    m_options->addWidget(adjustPage);

    auto *penPage = new QWidget(m_options);
    auto *penRow = new QHBoxLayout(penPage);
    for (const QColor &color : penColors()) {
        auto *swatch = new QToolButton(penPage);
        swatch->setFixedSize(28, 28);
        swatch->setIcon([&color] {
            QPixmap pixmap(20, 20);
            pixmap.fill(color);
            return QIcon(pixmap);
        }());
        connect(swatch, &QToolButton::clicked, this, [this, color] { setPenColor(color); });
        penRow->addWidget(swatch);
    }
    auto *width = new QSlider(Qt::Horizontal, penPage);
    width->setRange(1, 40);
    width->setValue(int(m_penWidth));
    connect(width, &QSlider::valueChanged, this, [this](int value) { setPenWidth(value); });
    penRow->addWidget(width, 1);
    m_options->addWidget(penPage); // drawing and text share the pen
    layout->addWidget(m_options);

    // The tools in one row that scrolls sideways where the screen is too
    // narrow for all of them (a phone held upright).
    auto *strip = new QScrollArea(view);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    auto *toolRow = new QWidget(strip);
    auto *tools = new QHBoxLayout(toolRow);
    tools->setContentsMargins(8, 4, 8, 4);
    const QList<QPair<QString, std::function<void()>>> actions{
        {QStringLiteral("Crop"), [this] { setTool(m_tool == Tool::Crop ? Tool::None : Tool::Crop); }},
        {QStringLiteral("Rotate Left"), [this] { rotateCounterClockwise(); }},
        {QStringLiteral("Rotate Right"), [this] { rotateClockwise(); }},
        {QStringLiteral("Flip"), [this] { flipHorizontally(); }},
        {QStringLiteral("Flip Vertical"), [this] { flipVertically(); }},
        {QStringLiteral("Adjust"), [this] { setTool(m_tool == Tool::Adjust ? Tool::None : Tool::Adjust); }},
        {QStringLiteral("Draw"), [this] { setTool(m_tool == Tool::Draw ? Tool::None : Tool::Draw); }},
        {QStringLiteral("Text"), [this] { setTool(m_tool == Tool::Text ? Tool::None : Tool::Text); }},
        {QStringLiteral("Undo"), [this] { undo(); }},
        {QStringLiteral("Redo"), [this] { redo(); }},
    };
    for (const auto &[name, action] : actions) {
        QToolButton *button = makeButton(name, toolRow);
        connect(button, &QToolButton::clicked, this, action);
        tools->addWidget(button);
        m_toolButtons.append(button);
    }
    tools->addStretch();
    strip->setWidget(toolRow);
    strip->viewport()->setAutoFillBackground(false);
    toolRow->setAutoFillBackground(false);
    strip->setFixedHeight(toolRow->sizeHint().height() + strip->horizontalScrollBar()->sizeHint().height());
    layout->addWidget(strip);

    connect(m_source.get(), &ImageSource::fullLoaded, this, [this] { syncControls(); });
    refreshImageView();
    return view;
}

QAbstractButton *ImageEditorViewController::toolButton(const QString &name) const
{
    for (QAbstractButton *button : m_toolButtons)
        if (button->text() == name)
            return button;
    return nullptr;
}

void ImageEditorViewController::setTool(Tool tool)
{
    if (m_tool == Tool::Adjust && tool != Tool::Adjust)
        commitAdjustment();
    m_tool = tool;
    if (m_canvas) {
        switch (tool) {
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
    m_pendingAdjust.reset();
    m_tool = Tool::None;
    if (m_canvas)
        m_canvas->setMode(ImageCanvas::Mode::None);
    refreshImageView();
}

void ImageEditorViewController::refreshImageView()
{
    if (!m_source)
        return;
    m_display = ImageEditRenderer::renderProxy(m_source->preview(), m_edits,
                                               m_pendingAdjust ? &*m_pendingAdjust : nullptr);
    if (m_canvas)
        m_canvas->setImage(m_display, m_edits.frame().size());
    syncControls();
}

double ImageEditorViewController::ratioValue(double ratio) const
{
    if (ratio >= 0)
        return ratio;
    const QSize frame = m_edits.frame().size();
    return frame.height() > 0 ? double(frame.width()) / frame.height() : 0;
}

void ImageEditorViewController::setCropRatio(double ratio)
{
    m_cropRatio = ratio;
    if (m_ratioBox) {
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
    return m_canvas ? m_canvas->cropRect() : QRect(QPoint(0, 0), m_edits.frame().size());
}

void ImageEditorViewController::setCropRect(const QRect &frameRect)
{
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
    m_pendingAdjust = adjust;
    refreshImageView();
}

void ImageEditorViewController::commitAdjustment()
{
    if (!m_pendingAdjust)
        return;
    const ImageEdit::Adjust adjust = *m_pendingAdjust;
    m_pendingAdjust.reset();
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
    addEdit(ImageEdit::Stroke{points, color, width, m_edits.frame().frameToSource()});
}

void ImageEditorViewController::addText(const QString &text, const QPointF &position, const QColor &color,
                                        double pixelSize)
{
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
    const QColor color = m_penColor;
    // The text is as tall on screen as a few pen widths, at least a readable size.
    const double size = std::max(18.0, m_penWidth * 4) * (m_canvas ? m_canvas->frameScale() : 1.0);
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
    m_pendingAdjust.reset();
    if (!m_edits.undo())
        return false;
    refreshImageView();
    return true;
}

bool ImageEditorViewController::redo()
{
    m_pendingAdjust.reset();
    if (!m_edits.redo())
        return false;
    refreshImageView();
    return true;
}

void ImageEditorViewController::addEdit(const ImageEdit::Operation &op)
{
    if (!std::holds_alternative<ImageEdit::Adjust>(op))
        m_pendingAdjust.reset();
    m_edits.add(op);
    if (m_canvas)
        m_canvas->cancelInteraction();
    refreshImageView();
}

void ImageEditorViewController::syncControls()
{
    if (!m_options)
        return;
    const int page = m_tool == Tool::Crop ? 1 : m_tool == Tool::Adjust ? 2 : (m_tool == Tool::Draw || m_tool == Tool::Text) ? 3 : 0;
    m_options->setCurrentIndex(page);
    m_options->setVisible(page != 0);
    const ImageEdit::Adjust adjust = adjustment();
    const QList<QPair<QSlider *, double>> values{
        {m_brightness, adjust.brightness}, {m_contrast, adjust.contrast}, {m_saturation, adjust.saturation}};
    for (const auto &[slider, value] : values) {
        const QSignalBlocker block(slider);
        slider->setValue(int(std::lround(value * 100)));
    }
    if (QAbstractButton *b = toolButton(QStringLiteral("Undo")))
        b->setEnabled(canUndo());
    if (QAbstractButton *b = toolButton(QStringLiteral("Redo")))
        b->setEnabled(canRedo());
    // Done needs the full picture; it waits for the decoder, or reports it failed.
    m_doneButton->setEnabled(!m_finished);
}

QImage ImageEditorViewController::renderedImage()
{
    if (!m_source)
        return {};
    const QImage full = m_source->full();
    if (full.isNull())
        return {};
    return ImageEditRenderer::render(full, m_edits);
}

void ImageEditorViewController::done()
{
    if (m_finished)
        return;
    commitAdjustment();
    if (m_canvas)
        m_canvas->cancelInteraction();
    const QImage image = renderedImage();
    if (image.isNull()) {
        const QString reason = m_source ? m_source->fullError().description : QString();
        auto *alert = new AlertController(QStringLiteral("Error"),
                                          reason.isEmpty() ? QStringLiteral("The picture cannot be decoded.") : reason,
                                          AlertController::Style::Alert);
        alert->addAction(QStringLiteral("OK"), AlertAction::Style::Cancel);
        if (!present(alert, true))
            delete alert;
        return;
    }
    if (m_delegate)
        m_delegate->imageEditorDidFinish(this, image);
}

void ImageEditorViewController::cancel()
{
    m_pendingAdjust.reset();
    if (m_canvas)
        m_canvas->cancelInteraction();
    if (m_delegate)
        m_delegate->imageEditorDidCancel(this);
}
