#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QTransform>

#include <variant>

// One edit as the editor records it. Geometry (crop, rotation, flip) is kept
// as the operation, drawings as vectors in the frame they were made in, and
// colour adjustments as their values, so that an edit never holds pixels and
// the same list renders a screen-sized proxy or the full picture.
namespace ImageEdit {

enum class Turn {
    Clockwise,
    CounterClockwise,
    FlipHorizontal,
    FlipVertical
};

struct Crop {
    QRect rect; // frame pixels at the time of the crop
};

struct Transform {
    Turn turn = Turn::Clockwise;
};

// Brightness, contrast and saturation, each from -1 to 1 (0 leaves the
// picture as it is). The latest one applies to the whole picture.
struct Adjust {
    double brightness = 0;
    double contrast = 0;
    double saturation = 0;
    bool isIdentity() const { return brightness == 0 && contrast == 0 && saturation == 0; }
    bool operator==(const Adjust &) const = default;
};

// A freehand line; points and width in the frame of the moment, which
// frameToSource carries back to source pixels.
struct Stroke {
    QPolygonF points;
    QColor color;
    double width = 1;
    QTransform frameToSource;
};

struct Text {
    QString text;
    QPointF position; // the baseline's start, frame pixels
    QColor color;
    double pixelSize = 12;
    QTransform frameToSource;
};

using Operation = std::variant<Crop, Transform, Adjust, Stroke, Text>;

} // namespace ImageEdit
