// Replaying edit lists on pictures: geometry against Qt's own transforms,
// drawings that follow later turns, adjustments, undo and redo, crop ratios.
#include "components/imageeditor/CropGeometry.h"
#include "components/imageeditor/ImageEditList.h"
#include "components/imageeditor/ImageEditRenderer.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace ImageEdit;

namespace {

// Every pixel different, so a misplaced pixel cannot go unnoticed.
QImage distinctPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4) | (y >> 8)));
    return image;
}

QImage rotated(const QImage &image, int degrees)
{
    // transformed() trims the result to its bounding box, so a quarter turn swaps width and height
    // with no border or offset.
    return image.transformed(QTransform().rotate(degrees));
}

} // namespace

// The ops are added to an edit list in order. reference builds the expected picture with Qt's own
// calls.
struct GeometryCase {
    const char *name;
    QList<Operation> ops;
    std::function<QImage(const QImage &)> reference;
};

TEST(ImageEditRender, GeometryMatchesQtTransformsPixelForPixel)
{
    const QImage source = distinctPicture(37, 23);
    const QList<GeometryCase> cases{
        {"clockwise", {Transform{Turn::Clockwise}}, [](const QImage &i) { return rotated(i, 90); }},
        {"counter-clockwise", {Transform{Turn::CounterClockwise}}, [](const QImage &i) { return rotated(i, 270); }},
        {"flip horizontal", {Transform{Turn::FlipHorizontal}}, [](const QImage &i) { return i.mirrored(true, false); }},
        {"flip vertical", {Transform{Turn::FlipVertical}}, [](const QImage &i) { return i.mirrored(false, true); }},
        {"crop", {Crop{QRect(5, 3, 20, 11)}}, [](const QImage &i) { return i.copy(5, 3, 20, 11); }},
        {"crop past the edge is clipped", {Crop{QRect(30, 20, 50, 50)}}, [](const QImage &i) { return i.copy(30, 20, 7, 3); }},
        {"rotate then crop",
         {Transform{Turn::Clockwise}, Crop{QRect(2, 4, 10, 15)}},
         [](const QImage &i) { return rotated(i, 90).copy(2, 4, 10, 15); }},
        {"crop, rotate, flip, crop",
         {Crop{QRect(4, 2, 30, 18)}, Transform{Turn::CounterClockwise}, Transform{Turn::FlipHorizontal},
          Crop{QRect(1, 5, 12, 20)}},
         [](const QImage &i) { return rotated(i.copy(4, 2, 30, 18), 270).mirrored(true, false).copy(1, 5, 12, 20); }},
        {"four turns are none",
         {Transform{Turn::Clockwise}, Transform{Turn::Clockwise}, Transform{Turn::Clockwise}, Transform{Turn::Clockwise}},
         [](const QImage &i) { return i; }},
    };
    for (const GeometryCase &c : cases) {
        ImageEditList edits(source.size());
        for (const Operation &op : c.ops)
            edits.add(op);
        // The reference is converted to RGB32 so that both sides share a format before the pixel
        // comparison.
        const QImage expected = c.reference(source).convertToFormat(QImage::Format_RGB32);
        const QImage actual = ImageEditRenderer::render(source, edits);
        EXPECT_EQ(actual.size(), expected.size()) << c.name;
        // frame() must predict the rendered size without rendering.
        EXPECT_EQ(edits.frame().size(), expected.size()) << c.name;
        EXPECT_TRUE(actual == expected) << c.name;
    }
}

TEST(ImageEditRender, UndoAndRedoOfCropRotateAndDrawRoundTrip)
{
    const QImage source = distinctPicture(64, 48);
    ImageEditList edits(source.size());
    edits.add(Crop{QRect(8, 4, 40, 30)});
    edits.add(Transform{Turn::Clockwise});
    // The stroke carries the frame-to-source mapping current when it is drawn, so its points are
    // stored against the source picture.
    edits.add(Stroke{QPolygonF{QPointF(2, 2), QPointF(20, 30)}, Qt::red, 3, edits.frame().frameToSource()});
    const QImage edited = ImageEditRenderer::render(source, edits);
    // The 40x30 crop turned clockwise is 30x40.
    ASSERT_EQ(edited.size(), QSize(30, 40));

    int undone = 0;
    while (edits.undo())
        ++undone;
    EXPECT_EQ(undone, 3);
    EXPECT_FALSE(edits.canUndo());
    // With every edit undone, rendering returns the source unchanged.
    EXPECT_TRUE(ImageEditRenderer::render(source, edits) == source);

    while (edits.redo()) {
    }
    EXPECT_TRUE(ImageEditRenderer::render(source, edits) == edited);

    // A new edit after an undo drops what was undone.
    edits.undo();
    edits.add(Transform{Turn::FlipVertical});
    EXPECT_FALSE(edits.canRedo());
    // Undo removed the stroke and the flip cleared the redo stack, leaving the crop, the turn and
    // the flip.
    EXPECT_EQ(edits.applied().size(), 3);
    EXPECT_EQ(edits.frame().size(), QSize(30, 40));
}

TEST(ImageEditRender, DrawingStaysOnThePictureThroughLaterTurnsAndCrops)
{
    QImage source(40, 20, QImage::Format_RGB32);
    source.fill(Qt::white);
    ImageEditList edits(source.size());
    // A dot near the top-left corner of the upright picture...
    edits.add(Stroke{QPolygonF{QPointF(5.5, 5.5)}, Qt::black, 3, edits.frame().frameToSource()});
    // ...then a clockwise turn and a crop that removes the left 5 columns of the turned frame.
    edits.add(Transform{Turn::Clockwise});
    // After the clockwise turn the frame is 20x40, so this crop keeps columns 5 to 19.
    edits.add(Crop{QRect(5, 0, 15, 40)});
    const QImage out = ImageEditRenderer::render(source, edits);
    ASSERT_EQ(out.size(), QSize(15, 40));
    // Upright (5, 5) turns to (20 - 1 - 5, 5) = (14, 5), and the crop moves it to (9, 5).
    EXPECT_EQ(qGray(out.pixel(9, 5)), 0);
    // A pixel far from the dot stays white.
    EXPECT_EQ(qGray(out.pixel(2, 30)), 255);

    // The proxy shows the same dot at the scaled place.
    const QImage proxy = source.scaled(20, 10);
    const QImage shown = ImageEditRenderer::renderProxy(proxy, edits);
    // The proxy is half size. Turned, it is 10x20, and the crop's 15 columns scale to 7.5, which
    // gives 8.
    ASSERT_EQ(shown.size(), QSize(8, 20));
    // The dot at (9, 5) halves to about (4.5, 2.5). The check only asks for a darker pixel, since
    // scaling softens it.
    EXPECT_LT(qGray(shown.pixel(4, 2)), 128);
}

TEST(ImageEditRender, AdjustmentsUseTheLatestValues)
{
    QImage picture(4, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(200, 40, 40));
    picture.setPixel(1, 0, qRgb(10, 120, 240));
    picture.setPixel(2, 0, qRgb(128, 128, 128));
    picture.setPixel(3, 0, qRgb(0, 0, 0));

    struct Case {
        const char *name;
        Adjust adjust;
        // Cases judge each pixel through a predicate on its value before and after.
        std::function<bool(QRgb before, QRgb after)> holds;
    };
    const QList<Case> cases{
        {"none", Adjust{}, [](QRgb b, QRgb a) { return a == b; }},
        {"full brightness whitens", Adjust{1, 0, 0}, [](QRgb, QRgb a) { return a == qRgb(255, 255, 255); }},
        {"no saturation greys",
         Adjust{0, 0, -1},
         [](QRgb, QRgb a) { return qRed(a) == qGreen(a) && qGreen(a) == qBlue(a); }},
        {"no contrast flattens to mid grey", Adjust{0, -1, 0}, [](QRgb, QRgb a) { return a == qRgb(128, 128, 128); }},
        {"more contrast spreads from the middle",
         Adjust{0, 0.5, 0},
         [](QRgb b, QRgb a) { return qGray(b) > 128 ? qGray(a) >= qGray(b) : qGray(a) <= qGray(b); }},
    };
    for (const Case &c : cases) {
        ImageEditList edits(picture.size());
        // The second Adjust replaces this one rather than adding to it, so each case sees only its
        // own values.
        edits.add(Adjust{-0.3, 0.2, 0.4}); // replaced by the next one
        edits.add(c.adjust);
        const QImage out = ImageEditRenderer::render(picture, edits);
        for (int x = 0; x < picture.width(); ++x)
            EXPECT_TRUE(c.holds(picture.pixel(x, 0), out.pixel(x, 0))) << c.name << " pixel " << x;
    }
}

TEST(CropGeometry, FixedRatiosHoldInsideTheFrame)
{
    const QSize frame(600, 400);
    struct Case {
        QPoint anchor, current;
        double ratio;
    };
    const QList<Case> cases{
        {{10, 10}, {300, 50}, 1.0},       {{590, 390}, {0, 0}, 16.0 / 9.0}, {{100, 100}, {900, 900}, 4.0 / 3.0},
        {{300, 200}, {301, 380}, 3.0 / 2.0}, {{0, 399}, {600, 0}, 1.0},
    };
    for (const Case &c : cases) {
        // The rectangle is spanned by the fixed anchor and the current drag point, kept inside the
        // frame. ratio is width over height, and 0 leaves it free.
        const QRect r = CropGeometry::rectForDrag(c.anchor, c.current, frame, c.ratio);
        EXPECT_TRUE(QRect(QPoint(0, 0), frame).contains(r)) << c.ratio;
        ASSERT_GT(r.height(), 0);
        // Rounding the width by one pixel moves the ratio by 1/height, so the tolerance of
        // 1.5/height allows that and a little more.
        EXPECT_NEAR(double(r.width()) / r.height(), c.ratio, 1.5 / r.height()) << c.ratio;
    }
    // Free: exactly what was dragged, clipped to the frame.
    EXPECT_EQ(CropGeometry::rectForDrag({500, 300}, {100, 900}, frame, 0), QRect(100, 300, 400, 100));
    // The largest square in 600x400 is 400x400, centred horizontally at (600 - 400) / 2 = 100.
    EXPECT_EQ(CropGeometry::largestRect(frame, 1.0), QRect(100, 0, 400, 400));
    EXPECT_EQ(CropGeometry::largestRect(frame, 0), QRect(0, 0, 600, 400));
}
