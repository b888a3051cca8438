// How the editor shows its picture: at 100 % when it is small, zoomed with
// keys, wheel and pinch, panned by dragging; the folder's previous and next
// pictures; a picture still loading or refused.
#include "UiTestSupport.h"

#include "components/imageeditor/ImageCanvas.h"
#include "components/imageeditor/ImageEditorViewController.h"
#include "components/imageeditor/ImageViewport.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>

namespace {

// Finishing and cancelling are ignored; only navigation requests are kept, in the order they
// arrive, so a test can compare the whole sequence at once.
class RecordingDelegate : public ImageEditorDelegate {
public:
    void imageEditorDidFinish(ImageEditorViewController *, const QImage &) override {}
    void imageEditorDidCancel(ImageEditorViewController *) override {}
    // Each step is appended exactly as the editor passes it; the navigation test expects 1 for the
    // next picture and -1 for the previous one.
    void imageEditorDidAskForPicture(ImageEditorViewController *, int step) override { steps << step; }
    QList<int> steps;
};

// Every pixel different from its neighbours: any resampling shows.
QImage checkers(int w, int h)
{
    // The grab in the first test is converted to Format_RGB32 too, so the two images compare equal
    // only when every pixel matches.
    QImage image(w, h, QImage::Format_RGB32);
    // Odd cells are near white and even cells carry the low 8 bits of x and y as red and green, so
    // neighbours always differ: (1,0) is (250,250,250) and (2,0) is (2,0,20).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(250, 250, 250) : qRgb(x & 0xff, y & 0xff, 20));
    return image;
}

// Gives the PNG bytes in memory, so a test can write a real file for the editor to load from disk.
QByteArray png(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

class ImageEditorViewTest : public ScreenTest {
protected:
    // Editor, delegate and canvas focus are set up before the first event, and pending events are
    // then processed so the window is shown and laid out before any size or rect is read.
    void open(std::unique_ptr<ImageSource> source)
    {
        editor = new ImageEditorViewController(std::move(source));
        editor->setDelegate(&delegate);
        showRoot(editor);
        editor->canvas()->setFocus();
        QCoreApplication::processEvents();
    }
    ImageCanvas *canvas() const { return editor->canvas(); }
    // The picture's size on the canvas at the current zoom, in canvas pixels: 200 x 150 for the
    // checkers at 100 %.
    QSizeF shownSize() const { return canvas()->displayRect().size(); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(canvas(), Qt::Key(key), modifiers);
    }
    // One notch is 120 in the vertical angle delta; a positive count scrolls up and a negative one
    // down.
    void wheel(const QPoint &at, int notches, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(at, canvas()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // sendEvent delivers at once, so the next line already sees the new zoom or position.
        QCoreApplication::sendEvent(canvas(), &event);
    }
    // Four moves are sent between press and release; the last one, at i = 4, lands exactly on
    // `to`, so the release matches the final move.
    void drag(const QPoint &from, const QPoint &to)
    {
        QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(canvas(), from + (to - from) * i / 4);
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
    }

    RecordingDelegate delegate;
    ImageEditorViewController *editor = nullptr;
};

// Needs a canvas larger than the picture and one device pixel per canvas pixel; on a 2x screen the
// fit would be 0.5 (see the viewport cases), and the pixel comparison below would be meaningless.
TEST_F(ImageEditorViewTest, ASmallPictureShowsPixelForPixelAndZoomsWithKeysWheelAndPinch)
{
    const QImage picture = checkers(200, 150);
    open(ImageSource::fromImage(picture, QSize(2048, 2048)));
    ASSERT_GT(canvas()->width(), 400);
    ASSERT_GT(canvas()->height(), 300);
    ASSERT_EQ(canvas()->devicePixelRatioF(), 1.0);

    // 100 %: not blown up to the window, and every pixel as it is.
    EXPECT_EQ(shownSize(), QSizeF(200, 150));
    // Only the part of the grab inside the shown rect is compared, so any smoothing or a shift of
    // one pixel makes the images unequal.
    const QRect shown = canvas()->displayRect().toRect();
    const QImage screen = canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(screen.copy(shown) == picture);

    // Each Ctrl+Plus multiplies the scale by 1.25: 200 x 150 becomes 250 x 187.5, and Ctrl+Minus
    // divides it back.
    key(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(shownSize(), QSizeF(250, 187.5));
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(shownSize(), QSizeF(200, 150));
    key(Qt::Key_Minus, Qt::ControlModifier); // never smaller than the fit
    EXPECT_EQ(shownSize(), QSizeF(200, 150));

    // A point 50 and 40 pixels inside the picture, so the zoom below happens about a point on it.
    const QPoint pointer = shown.topLeft() + QPoint(50, 40);
    // Two notches are two steps of 1.25: 200 x 1.5625 = 312.5 wide.
    wheel(pointer, 2, Qt::ControlModifier);
    EXPECT_NEAR(shownSize().width(), 200 * 1.25 * 1.25, 0.01);

    // A touchpad's pinch.
    const double before = shownSize().width();
    // A zoom gesture of 0.5 is expected to scale by 1 + 0.5: 312.5 becomes 468.75.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(pointer),
                              QPointF(pointer), canvas()->mapToGlobal(QPointF(pointer)), 0.5, QPointF(), 1);
    QCoreApplication::sendEvent(canvas(), &pinch);
    EXPECT_NEAR(shownSize().width(), before * 1.5, 0.01);

    // Ctrl+0 returns to the fit, which for a picture smaller than the view is 100 %.
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(shownSize(), QSizeF(200, 150));
    EXPECT_TRUE(canvas()->viewport().isFit());
}

// A 1600 x 800 picture is larger than the view, so the fit shrinks it and keeps its 2 : 1 shape.
TEST_F(ImageEditorViewTest, AZoomedPicturePansByDragAndWheelWithinItsEdges)
{
    open(ImageSource::fromImage(checkers(1600, 800), QSize(2048, 2048)));
    const QSizeF fitted = shownSize();
    EXPECT_LE(fitted.width(), canvas()->width());
    EXPECT_NEAR(fitted.width() / fitted.height(), 2.0, 0.01);
    // Fitted, a drag moves nothing.
    const QPointF fittedAt = canvas()->displayRect().topLeft();
    drag(QPoint(300, 200), QPoint(200, 150));
    EXPECT_EQ(canvas()->displayRect().topLeft(), fittedAt);

    // Ctrl+wheel zooms about the pointer: the picture point under it stays
    // (where that keeps the edges outside the view).
    const QPoint pointer = canvas()->displayRect().center().toPoint() + QPoint(40, 20);
    const QPointF under = canvas()->toFrame(pointer);
    wheel(pointer, 2, Qt::ControlModifier);
    EXPECT_NEAR(shownSize().width(), fitted.width() * 1.25 * 1.25, 0.01);
    // One picture pixel of tolerance allows for rounding of the new position.
    EXPECT_NEAR(canvas()->toFrame(pointer).x(), under.x(), 1.0);
    EXPECT_NEAR(canvas()->toFrame(pointer).y(), under.y(), 1.0);

    // At Ctrl+1 the picture is 1600 x 800 on the canvas, larger than it, so there is room to pan.
    key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(shownSize(), QSizeF(1600, 800));
    const QPointF start = canvas()->displayRect().topLeft();
    drag(QPoint(300, 200), QPoint(200, 150));
    // At 100 % the picture follows the pointer one for one: a drag of (-100, -50) moves it by
    // exactly that.
    EXPECT_EQ(canvas()->displayRect().topLeft(), start + QPointF(-100, -50));
    wheel(QPoint(300, 200), -1, Qt::NoModifier); // the wheel scrolls down
    // The picture has already moved up by 50, so a further scroll must leave its top higher still.
    EXPECT_LT(canvas()->displayRect().top(), start.y() - 50);

    // Never past the edges.
    drag(QPoint(10, 10), QPoint(canvas()->width() - 10, canvas()->height() - 10));
    // A drag down and to the right is stopped where the picture's top-left corner meets the
    // canvas's.
    EXPECT_EQ(canvas()->displayRect().topLeft(), QPointF(0, 0));
    // Ten drags up and to the left go far beyond the picture's size; it still stops with its right
    // and bottom edges on the canvas's.
    for (int i = 0; i < 10; ++i)
        drag(QPoint(canvas()->width() - 10, canvas()->height() - 10), QPoint(10, 10));
    EXPECT_EQ(canvas()->displayRect().right(), canvas()->width());
    EXPECT_EQ(canvas()->displayRect().bottom(), canvas()->height());

    // With a tool in use the drag is the tool's.
    editor->setTool(ImageEditorViewController::Tool::Draw);
    QCoreApplication::processEvents(); // the pen's options take some room
    // Read only after the layout settles, because the pen's options may move the rect.
    const QPointF at = canvas()->displayRect().topLeft();
    drag(QPoint(300, 200), QPoint(200, 150));
    EXPECT_EQ(canvas()->displayRect().topLeft(), at);
    // The same drag is now one stroke: one applied edit, and the view stays put.
    EXPECT_EQ(editor->edits().applied().size(), 1);
}

TEST_F(ImageEditorViewTest, PreviousAndNextAskForPicturesWhileNoToolIsInUse)
{
    open(ImageSource::fromImage(checkers(64, 48), QSize(400, 400)));
    EXPECT_TRUE(editor->nextButton()->isHidden()); // until a host offers pictures
    // Without navigation offered, Right asks for nothing.
    key(Qt::Key_Right);
    EXPECT_TRUE(delegate.steps.isEmpty());

    // The first flag is for a previous picture and the second for a next one, as the case at the
    // first picture below shows.
    editor->setNavigation(true, true);
    EXPECT_FALSE(editor->nextButton()->isHidden());
    // Right and PageDown ask for 1, Left and PageUp for -1, then the next and previous buttons add
    // 1 and -1: {1, 1, -1, -1, 1, -1}.
    for (int k : {Qt::Key_Right, Qt::Key_PageDown, Qt::Key_Left, Qt::Key_PageUp})
        key(k);
    editor->nextButton()->click();
    editor->previousButton()->click();
    EXPECT_EQ(delegate.steps, (QList<int>{1, 1, -1, -1, 1, -1}));

    delegate.steps.clear();
    // While a tool is in use, arrows and page keys ask for no picture.
    editor->setTool(ImageEditorViewController::Tool::Adjust);
    key(Qt::Key_Right);
    key(Qt::Key_PageUp);
    EXPECT_TRUE(delegate.steps.isEmpty());
    editor->setTool(ImageEditorViewController::Tool::None);

    // At the first picture there is no previous one.
    editor->setNavigation(false, true);
    EXPECT_FALSE(editor->previousButton()->isEnabled());
    // With no previous picture Left records nothing, while Right still records 1.
    key(Qt::Key_Left);
    key(Qt::Key_Right);
    EXPECT_EQ(delegate.steps, QList<int>{1});
}

TEST_F(ImageEditorViewTest, APictureStillLoadingOrRefusedKeepsTheToolsWaiting)
{
    const QImage picture = checkers(300, 200);
    const QString path = makeFile(QStringLiteral("a.png"), png(picture));
    open(ImageSource::load(path, QSize(400, 400)));
    // Decoded on a worker: the first frame says so.
    if (!editor->isReady()) {
        EXPECT_EQ(canvas()->message(), QStringLiteral("Loading\u2026"));
        EXPECT_FALSE(editor->doneButton()->isEnabled());
        EXPECT_FALSE(editor->toolButton(QStringLiteral("Crop"))->isEnabled());
    }
    ASSERT_TRUE(waitUntil([&] { return editor->isReady(); }));
    EXPECT_TRUE(canvas()->message().isEmpty());
    EXPECT_EQ(editor->editedSize(), QSize(300, 200));
    EXPECT_TRUE(editor->doneButton()->isEnabled());
    editor->rotateClockwise();
    EXPECT_TRUE(editor->renderedImage() == picture.transformed(QTransform().rotate(90)));

    // Another picture starts afresh; one that cannot be read says why.
    const int revision = editor->editRevision();
    editor->setSource(ImageSource::load(makeFile(QStringLiteral("broken.png"), "not a picture"), QSize(400, 400)));
    EXPECT_NE(editor->editRevision(), revision);
    EXPECT_TRUE(editor->edits().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !editor->canvas()->message().startsWith(QStringLiteral("Loading")); }));
    EXPECT_TRUE(canvas()->message().contains(QStringLiteral("broken.png"))) << canvas()->message().toStdString();
    EXPECT_FALSE(editor->doneButton()->isEnabled());
    editor->rotateClockwise();
    EXPECT_TRUE(editor->edits().isEmpty());
    EXPECT_TRUE(editor->renderedImage().isNull());
}

// The cases agree with a fit equal to the smallest of view width over picture width, view height
// over picture height, and 1 over the device ratio: 1600 x 400 in 800 x 600 gives min(0.5, 1.5, 1)
// = 0.5.
TEST(ImageViewport, FitsWithoutEnlargingAndZoomsWithinItsBounds)
{
    struct Case {
        const char *name;
        QSize picture;
        QSizeF view;
        double ratio;
        double fit; // view pixels per picture pixel
    };
    const Case cases[] = {
        {"small picture: 100 %", {200, 150}, {800, 600}, 1.0, 1.0},
        {"small picture on a 2x screen: one pixel per device pixel", {200, 150}, {800, 600}, 2.0, 0.5},
        {"wide picture: fitted to the width", {1600, 400}, {800, 600}, 1.0, 0.5},
        {"tall picture: fitted to the height", {300, 1200}, {800, 600}, 1.0, 0.5},
        {"exactly the view", {800, 600}, {800, 600}, 1.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImageViewport viewport;
        // Ratio, view and picture are all set before the scale is read.
        viewport.setDevicePixelRatio(c.ratio);
        viewport.setViewSize(c.view);
        viewport.setPictureSize(c.picture);
        EXPECT_DOUBLE_EQ(viewport.scale(), c.fit);
        const QRectF shown = viewport.displayRect();
        // The shown rect lies inside the view and is centred across it within half a pixel.
        EXPECT_TRUE(QRectF(QPointF(0, 0), c.view).contains(shown));
        EXPECT_NEAR(shown.center().x(), c.view.width() / 2, 0.5);
        EXPECT_FALSE(viewport.canPan());
        // A huge factor is clamped to the maximum, divided by the ratio, so the limit counts
        // device pixels per picture pixel.
        viewport.zoomBy(1000);
        EXPECT_DOUBLE_EQ(viewport.scale(), ImageViewport::MaximumScale / c.ratio);
        // A tiny factor is clamped at the fit, never below it.
        viewport.zoomBy(0.001);
        EXPECT_TRUE(viewport.isFit());
        viewport.panBy(QPointF(50, 50)); // nothing to pan when it fits
        EXPECT_EQ(viewport.displayRect(), shown);
    }
}
