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

QImage mainBackground();
QImage optionsBackground();
QImage creditsBackground();
IndexedPicture closePicture();
IndexedPicture toggleYes();
IndexedPicture toggleNo();
IndexedPicture togglePressed();
QImage handCursor();
QImage windowIcon(int size);

} // namespace artwork
