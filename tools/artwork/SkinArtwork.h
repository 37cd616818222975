#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

namespace artwork {

// An 8-bit picture for the GIF writer, with the index of its transparent colour.
struct IndexedPicture {
    QImage image;
    int transparentIndex = -1;
};

// The product's mark (a picture shrinking into its corner), drawn into `box`.
void paintBrandMark(QPainter &painter, const QRectF &box);

// The skin's pictures at `scale` device pixels to one pixel of the window: scale 1 gives the sizes the
// window is laid out for, scale 2 twice as many pixels each way for screens of higher density.
QImage mainBackground(int scale = 1);
QImage optionsBackground(int scale = 1);
QImage creditsBackground(int scale = 1);
IndexedPicture closePicture(int scale = 1);
IndexedPicture toggleYes(int scale = 1);
IndexedPicture toggleNo(int scale = 1);
IndexedPicture togglePressed(int scale = 1);
QImage handCursor(int scale = 1);
QImage windowIcon(int size);

} // namespace artwork
