#pragma once

#include <QRect>
#include <QSize>

// Positions and sizes of windows and controls are given in twips (1/1440
// inch): 15 twips are one pixel on a standard 96-dot-per-inch display. Qt
// scales pixels for high-DPI screens itself.
namespace platform {

inline constexpr int TwipsPerPixel = 15;

// A length in twips to pixels, rounded to the nearest pixel.
constexpr int pixels(int twips)
{
    return (twips >= 0 ? twips + TwipsPerPixel / 2 : twips - TwipsPerPixel / 2) / TwipsPerPixel;
}

constexpr int twips(int pixels)
{
    return pixels * TwipsPerPixel;
}

// A control's rectangle relative to its container: left, top, width, height.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    QRect toPixels() const { return QRect(pixels(left), pixels(top), pixels(width), pixels(height)); }
};

}  // namespace platform
