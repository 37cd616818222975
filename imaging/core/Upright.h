#pragma once
// Turning a decoded picture upright after an orientation as EXIF (and TIFF)
// count it, shared by every decoder whose library leaves the turn to us.

#include <QImage>

namespace imaging {

// The picture turned and mirrored so that orientation 1 results; a null
// picture when memory is short.
QImage upright(const QImage &image, int orientation);

} // namespace imaging
