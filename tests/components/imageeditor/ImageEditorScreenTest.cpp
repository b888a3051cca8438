// The editor screen driven through its buttons and its picture area.
#include "UiTestSupport.h"

#include "components/imageeditor/ImageCanvas.h"
#include "components/imageeditor/ImageEditRenderer.h"
#include "components/imageeditor/ImageEditorViewController.h"

#include <QAbstractButton>
#include "platform/ui/AlertController.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

namespace {

// Keeps every finished image and counts the cancels, so tests can tell which of the two calls
// arrived.
class RecordingDelegate : public ImageEditorDelegate {
public:
    void imageEditorDidFinish(ImageEditorViewController *, const QImage &image) override { finished << image; }
    void imageEditorDidCancel(ImageEditorViewController *) override { ++cancelled; }
    QList<QImage> finished;
    int cancelled = 0;
};

QImage pattern(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 0xff, (y * 5) & 0xff, x < w / 2 ? 40 : 220));
    return image;
}

} // namespace

class ImageEditorScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        picture = pattern(1600, 800);
        // The preview is bounded by 400x400, so the 1600x800 picture is shown at 400x200.
        editor = new ImageEditorViewController(ImageSource::fromImage(picture, QSize(400, 400)));
        editor->setDelegate(&delegate);
        showRoot(editor);
    }
    void click(const QString &name)
    {
        QAbstractButton *button = editor->toolButton(name);
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
    }
    // Drags across the picture area between two points of the frame.
    void drag(const QPointF &fromFrame, const QPointF &toFrame)
    {
        ImageCanvas *canvas = editor->canvas();
        const QRectF shown = canvas->displayRect();
        // frameScale is frame units per display pixel, so frame points are divided by it to place
        // them on screen.
        const double s = 1.0 / canvas->frameScale();
        auto at = [&](const QPointF &p) { return (shown.topLeft() + p * s).toPoint(); };
        QTest::mousePress(canvas, Qt::LeftButton, {}, at(fromFrame));
        // Four intermediate moves give the canvas a drag path ending at the release point.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(canvas, at(fromFrame + (toFrame - fromFrame) * (i / 4.0)));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(toFrame));
    }

    QImage picture;
    RecordingDelegate delegate;
    ImageEditorViewController *editor = nullptr;
};

TEST_F(ImageEditorScreenTest, CropRotateDrawUndoAndDoneThroughTheControls)
{
    const QImage initial = editor->displayedImage();
    ASSERT_EQ(initial.size(), QSize(400, 200));

    click(QStringLiteral("Crop"));
    auto *ratios = editor->view()->findChild<QComboBox *>(QStringLiteral("ratios"));
    ASSERT_TRUE(ratios);
    ratios->setCurrentIndex(ratios->findText(QStringLiteral("Square")));
    // setCurrentIndex alone does not emit activated, so the signal is sent by hand for the editor
    // to pick up the ratio.
    Q_EMIT ratios->activated(ratios->currentIndex());
    // The drag spans 600x450 frame units, and the Square ratio forces equal sides.
    drag(QPointF(100, 50), QPointF(700, 500));
    const QRect crop = editor->cropRect();
    EXPECT_EQ(crop.width(), crop.height());
    editor->view()->findChild<QAbstractButton *>(QStringLiteral("Apply"))->click();
    EXPECT_EQ(editor->editedSize(), crop.size());

    click(QStringLiteral("Rotate Right"));
    click(QStringLiteral("Draw"));
    drag(QPointF(10, 10), QPointF(crop.width() - 10.0, crop.height() - 10.0));
    // The crop, the turn and the stroke make three applied edits.
    EXPECT_EQ(editor->edits().applied().size(), 3);
    EXPECT_TRUE(editor->toolButton(QStringLiteral("Undo"))->isEnabled());

    // Done hands over the full picture, not the proxy (made on a worker).
    editor->doneButton()->click();
    // The result for Done is produced asynchronously, so the test waits for the delegate call.
    ASSERT_TRUE(waitUntil([&] { return delegate.finished.size() == 1; }));
    EXPECT_EQ(delegate.finished.first().size(), crop.size());
    // The delivered image equals a full-resolution render of the original picture with the same
    // edits.
    EXPECT_TRUE(delegate.finished.first() == ImageEditRenderer::render(picture, editor->edits()));

    for (int i = 0; i < 3; ++i)
        click(QStringLiteral("Undo"));
    EXPECT_FALSE(editor->toolButton(QStringLiteral("Undo"))->isEnabled());
    EXPECT_TRUE(editor->displayedImage() == initial);
    // renderedImage is the full picture, while displayedImage is the shown proxy; after three
    // undos both are back to their starting state.
    EXPECT_TRUE(editor->renderedImage() == picture);
    for (int i = 0; i < 3; ++i)
        click(QStringLiteral("Redo"));
    EXPECT_TRUE(editor->renderedImage() == delegate.finished.first());
    EXPECT_EQ(delegate.cancelled, 0);
}

TEST_F(ImageEditorScreenTest, SliderMovesPreviewUntilLetGoAndCancellingTheToolDropsThem)
{
    const QImage initial = editor->displayedImage();
    click(QStringLiteral("Adjust"));
    auto *brightness = editor->view()->findChild<QSlider *>(QStringLiteral("Brightness"));
    ASSERT_TRUE(brightness);
    // Moving the slider changes only the preview; no edit is recorded until the slider is let go.
    brightness->setValue(60);
    EXPECT_FALSE(editor->displayedImage() == initial);
    EXPECT_TRUE(editor->edits().isEmpty());

    editor->cancelCurrentTool();
    EXPECT_TRUE(editor->displayedImage() == initial);
    EXPECT_TRUE(editor->edits().isEmpty());

    // Let go, it becomes an edit that undo takes back.
    click(QStringLiteral("Adjust"));
    brightness->setValue(-40);
    // setValue does not emit sliderReleased, so it is sent by hand. The value -40 becomes a
    // brightness of -0.4, so the slider counts in hundredths.
    Q_EMIT brightness->sliderReleased();
    EXPECT_EQ(editor->edits().applied().size(), 1);
    EXPECT_DOUBLE_EQ(editor->edits().adjustment().brightness, -0.4);
    click(QStringLiteral("Undo"));
    EXPECT_TRUE(editor->displayedImage() == initial);
    // Undo also puts the slider back to 0.
    EXPECT_EQ(brightness->value(), 0);
}

TEST_F(ImageEditorScreenTest, CancelReportsOnlyACancel)
{
    click(QStringLiteral("Rotate Left"));
    // The applied turn is discarded: only the cancel reaches the delegate.
    editor->cancelButton()->click();
    EXPECT_EQ(delegate.cancelled, 1);
    EXPECT_TRUE(delegate.finished.isEmpty());
}

TEST_F(ImageEditorScreenTest, TextToolAsksForTheWordsAndPlacesThemWhereTapped)
{
    click(QStringLiteral("Text"));
    ImageCanvas *canvas = editor->canvas();
    const QRectF shown = canvas->displayRect();
    // The click lands 50 and 40 display pixels from the shown picture's top-left.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, (shown.topLeft() + QPointF(50, 40)).toPoint());
    auto *alert = qobject_cast<platform::AlertController *>(editor->presentedViewController());
    ASSERT_TRUE(alert);
    alert->textFields().first()->setText(QStringLiteral("Hello"));
    alert->pressAction(QStringLiteral("Add"));
    const auto applied = editor->edits().applied(); // kept: the text below points into it
    ASSERT_EQ(applied.size(), 1);
    const auto *text = std::get_if<ImageEdit::Text>(&applied.first());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, QStringLiteral("Hello"));
    // The stored position is in frame units: the display offset times frameScale, within one
    // display pixel.
    EXPECT_NEAR(text->position.x(), 50 * canvas->frameScale(), canvas->frameScale());
    EXPECT_NEAR(text->position.y(), 40 * canvas->frameScale(), canvas->frameScale());
    // The shown image differs from an unedited render of the preview, so the text was drawn.
    EXPECT_FALSE(editor->displayedImage() == ImageEditRenderer::renderProxy(editor->source()->preview(), ImageEditList(picture.size())));

    // Empty words add nothing.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, (shown.topLeft() + QPointF(80, 60)).toPoint());
    alert = qobject_cast<platform::AlertController *>(editor->presentedViewController());
    ASSERT_TRUE(alert);
    // No words were typed, so pressing Add records no edit.
    alert->pressAction(QStringLiteral("Add"));
    EXPECT_EQ(editor->edits().applied().size(), 1);
}
