// Counting pixels of a picture, for the tests that look at what was drawn.
#pragma once

#include <QImage>
#include <QRect>

namespace rvatest {

// Pixels of the area that have exactly this colour.
inline int countColor(const QImage& image, QRect area, QRgb color) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == color;
    }
    return n;
}

// Pixels of the whole picture with this colour, whatever their alpha.
inline int pixelsOf(const QImage& picture, QRgb colour) {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) n += (picture.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

}  // namespace rvatest
