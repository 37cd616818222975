/*
 * Turns a picture upright by mapping orientations 2 to 8 onto a mirror, a quarter turn right, or
 * both; any other value, 1 included, gives the picture back unturned.
 */
#include "Upright.h"

#include <QTransform>

namespace imaging {

QImage upright(const QImage &image, int orientation)
{
    const QTransform quarterRight = QTransform().rotate(90);
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    // Orientation 5 is a quarter turn right followed by a left-right mirror, and 7 is the same
    // turn followed by a top-bottom mirror, so each needs two passes over the pixels.
    case 5: return image.transformed(quarterRight).mirrored(true, false);
    case 6: return image.transformed(quarterRight);
    case 7: return image.transformed(quarterRight).mirrored(false, true);
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
    }
}

} // namespace imaging
