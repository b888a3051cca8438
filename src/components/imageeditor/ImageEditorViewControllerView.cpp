// The editor's widgets: the bar, the picture area, the options of each tool,
// the row of tools, and the keys.

#include "ImageEditorViewController.h"

#include "ImageCanvas.h"

#include "platform/ui/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using platform::Theme;

namespace {

// The pens a line or a text can take.
const QList<QColor> &penColors()
{
    // The order is fixed, because defaultPenColor() picks index 2. Reordering the list changes the
    // starting pen as well as the order of the swatches on the pen page.
    static const QList<QColor> colors{QColor(255, 255, 255), QColor(0, 0, 0),     QColor(229, 57, 53),
                                      QColor(253, 216, 53),  QColor(67, 160, 71), QColor(30, 136, 229)};
    return colors;
}

// The text doubles as the object name, so a button such as "Crop" or "Done" can be found with
// findChild; barButton() matches on the text instead.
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
    // Values are divided by 100 where the sliders are connected, so each adjustment reaches
    // previewAdjustment in [-1, 1]. For example, a slider at 25 gives 0.25, and the resting value
    // 0 gives 0.
    slider->setRange(-100, 100);
    return slider;
}

} // namespace

// Index 2 of penColors() is the third swatch on the pen page.
QColor ImageEditorViewController::defaultPenColor() { return penColors().at(2); }

// The view is assembled top to bottom as bar, canvas, options and tool strip. The canvas gets
// stretch 1, so it takes all the spare height. watchSource() and refreshImageView() run only after
// every widget here has been created.
QWidget *ImageEditorViewController::loadView()
{
    auto *view = new QWidget;
    Theme::applyStyleSheet(view,
                           QStringLiteral("QToolButton{color:@tint;} QToolButton:disabled{color:@secondaryText;}"
                                          "QLabel{color:@primaryText;}"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar = new QHBoxLayout;
    m_bar->setContentsMargins(8, 4, 8, 4);
    m_cancelButton = makeButton(QStringLiteral("Cancel"), view);
    m_doneButton = makeButton(QStringLiteral("Done"), view);
    m_previousButton = makeButton(QStringLiteral("Previous"), view);
    m_nextButton = makeButton(QStringLiteral("Next"), view);
    m_previousButton->setToolTip(QStringLiteral("The previous picture in the folder (Left, Page Up)"));
    m_nextButton->setToolTip(QStringLiteral("The next picture in the folder (Right, Page Down)"));
    // Both start hidden, while the arrow and page keys bound in addShortcuts still call
    // showPicture.
    m_previousButton->hide();
    m_nextButton->hide();
    m_titleLabel = new QLabel(title(), view);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(Theme::current().font(Theme::Font::NavigationTitle));
    // An ignored horizontal policy lets a long title shrink rather than widen the bar and push the
    // buttons out.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // title() above gives only the first text; this keeps the label in step with later title
    // changes.
    connect(this, &ViewController::titleChanged, m_titleLabel, &QLabel::setText);
    m_bar->addWidget(m_cancelButton);
    m_bar->addWidget(m_previousButton);
    // Stretch 1 gives the title the free width, which keeps Cancel and Previous at the left and
    // Next and Done at the right.
    m_bar->addWidget(m_titleLabel, 1);
    m_bar->addWidget(m_nextButton);
    m_bar->addWidget(m_doneButton);
    layout->addLayout(m_bar);
    connect(m_cancelButton, &QToolButton::clicked, this, [this] { cancel(); });
    connect(m_doneButton, &QToolButton::clicked, this, [this] { done(); });
    connect(m_previousButton, &QToolButton::clicked, this, [this] { showPicture(-1); });
    connect(m_nextButton, &QToolButton::clicked, this, [this] { showPicture(1); });

    m_canvas = new ImageCanvas(view);
    // The canvas reports finished strokes and text taps through these callables. A stroke is
    // recorded with its color and width by addStroke, and a tap asks for text at that point.
    m_canvas->strokeFinished = [this](const QPolygonF &line, const QColor &color, double width) {
        addStroke(line, color, width);
    };
    m_canvas->textRequested = [this](const QPointF &p) { askForText(p); };
    layout->addWidget(m_canvas, 1);
    layout->addWidget(makeOptions(view));
    layout->addWidget(makeToolStrip(view));
    addShortcuts(view);

    watchSource();
    refreshImageView();
    return view;
}

QWidget *ImageEditorViewController::makeOptions(QWidget *view)
{
    // The options of the tool in use, one page per tool.
    m_options = new QStackedWidget(view);
    // Pages are added in this order, so their indices are 0 for none, 1 for crop, 2 for adjust and
    // 3 for the pen page, which drawing and text share.
    m_options->addWidget(new QWidget(m_options)); // none
    auto *cropPage = new QWidget(m_options);
    auto *cropRow = new QHBoxLayout(cropPage);
    auto *ratios = new QComboBox(cropPage);
    m_ratioBox = ratios;
    ratios->setObjectName(QStringLiteral("ratios"));
    for (const Ratio &ratio : cropRatios())
        ratios->addItem(ratio.name, ratio.value);
    // Qt emits activated only on a user's choice, not on setCurrentIndex from code. The item data
    // stored in the loop above is read back as the ratio value.
    connect(ratios, &QComboBox::activated, this,
            [this, ratios](int index) { setCropRatio(ratios->itemData(index).toDouble()); });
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
        // Every change previews all three values together, read from the members, so moving one
        // slider keeps the other two. For example, brightness 30 and contrast -50 give {0.3, -0.5,
        // 0.0}.
        connect(slider, &QSlider::valueChanged, this, [this] {
            previewAdjustment(
                {m_brightness->value() / 100.0, m_contrast->value() / 100.0, m_saturation->value() / 100.0});
        });
        // Qt emits sliderReleased only when a dragged handle is let go. Changes made by keys or by
        // clicks on the groove reach previewAdjustment alone.
        connect(slider, &QSlider::sliderReleased, this, [this] { commitAdjustment(); });
    }
    m_options->addWidget(adjustPage);

    auto *penPage = new QWidget(m_options);
    auto *penRow = new QHBoxLayout(penPage);
    for (const QColor &color : penColors()) {
        auto *swatch = new QToolButton(penPage);
        swatch->setFixedSize(28, 28);
        // An immediately invoked lambda fills a 20x20 pixmap with the color, and that pixmap
        // becomes the icon of a 28x28 button.
        swatch->setIcon([&color] {
            QPixmap pixmap(20, 20);
            pixmap.fill(color);
            return QIcon(pixmap);
        }());
        // The color is captured by value, because the loop reference is gone by the time the
        // button is clicked.
        connect(swatch, &QToolButton::clicked, this, [this, color] { setPenColor(color); });
        penRow->addWidget(swatch);
    }
    auto *width = new QSlider(Qt::Horizontal, penPage);
    width->setRange(1, 40);
    // The value is set before the connect, so building the page never calls setPenWidth. A
    // fractional m_penWidth is truncated for display; for example, 4.5 shows as 4.
    width->setValue(int(m_penWidth));
    connect(width, &QSlider::valueChanged, this, [this](int value) { setPenWidth(value); });
    penRow->addWidget(width, 1);
    m_options->addWidget(penPage); // drawing and text share the pen
    return m_options;
}

QWidget *ImageEditorViewController::makeToolStrip(QWidget *view)
{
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
    // Crop, Adjust, Draw and Text toggle: pressing the button of the tool in use sets Tool::None.
    // The other buttons act at once.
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
        // m_toolButtons follows the order of actions, with index 0 for Crop through index 9 for
        // Redo.
        m_toolButtons.append(button);
    }
    tools->addStretch();
    strip->setWidget(toolRow);
    strip->viewport()->setAutoFillBackground(false);
    toolRow->setAutoFillBackground(false);
    // The height is fixed to the row's hint plus the scrollbar's, so the scrollbar that appears on
    // a narrow screen neither covers the buttons nor makes the strip grow.
    strip->setFixedHeight(toolRow->sizeHint().height() + strip->horizontalScrollBar()->sizeHint().height());
    return strip;
}

void ImageEditorViewController::addShortcuts(QWidget *view)
{
    // Keys work while the focus is in the editor (not in a screen over it).
    const auto key = [this, view](const QKeySequence &keys, std::function<void()> action) {
        auto *shortcut = new QShortcut(keys, view);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
        return shortcut;
    };
    key(QKeySequence::ZoomIn, [this] { m_canvas->zoomIn(); });
    // QKeySequence::ZoomIn is Ctrl++ on many layouts, where + needs Shift; Ctrl+= zooms in without
    // it.
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { m_canvas->zoomIn(); });
    key(QKeySequence::ZoomOut, [this] { m_canvas->zoomOut(); });
    // Ctrl+0 fits the picture to the canvas, and Ctrl+1 shows it at actual size.
    key(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { m_canvas->zoomToFit(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_1), [this] { m_canvas->zoomToActualSize(); });
    // The arrows belong to the tools' controls while a tool is in use.
    for (const auto &[keys, step] : {std::pair{Qt::Key_Left, -1}, std::pair{Qt::Key_PageUp, -1},
                                     std::pair{Qt::Key_Right, 1}, std::pair{Qt::Key_PageDown, 1}})
        m_navigationKeys << key(QKeySequence(keys), [this, step = step] { showPicture(step); });
}

QAbstractButton *ImageEditorViewController::addBarButton(const QString &name, std::function<void()> action)
{
    // m_bar is created only in loadView, so view() is called before m_bar is used.
    view();
    QToolButton *button = makeButton(name, view());
    connect(button, &QToolButton::clicked, this, std::move(action));
    // Inserting at Done's index places added buttons after Next and before Done, in the order they
    // are added.
    m_bar->insertWidget(m_bar->indexOf(m_doneButton), button);
    m_barButtons << button;
    return button;
}

QAbstractButton *ImageEditorViewController::barButton(const QString &name) const
{
    // This is a linear search by text: the first button added with that text wins, and nullptr
    // comes back when none matches.
    for (QAbstractButton *button : m_barButtons)
        if (button->text() == name)
            return button;
    return nullptr;
}
