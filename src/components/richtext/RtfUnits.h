#pragma once

#include <cmath>

// RTF measures in twips (1/20 point); QTextDocument lays margins and indents
// out in pixels of a 96-dpi device (scaled to the real device), so one pixel
// is 15 twips.
namespace RtfUnits {
constexpr double TwipsPerPixel = 15.0;
inline double pixelsOfTwips(int twips) { return twips / TwipsPerPixel; }
inline int twipsOfPixels(double pixels) { return int(std::lround(pixels * TwipsPerPixel)); }
} // namespace RtfUnits
