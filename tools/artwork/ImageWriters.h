#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Writers for the picture formats that Qt reads but cannot write in the form the skin needs:
// GIF with a transparent colour, 16-colour BMP and an icon file holding several sizes.
namespace artwork {

// Writes an 8-bit indexed image as a GIF89a file. The colour table of `image` is written as it is
// (padded to a power of two, at least 2 entries); `transparentIndex` < 0 means no transparency.
bool writeGif(const QImage &image, const QString &path, int transparentIndex = -1);

// Writes an indexed image with at most 16 colours as an uncompressed 4-bit BMP.
bool writeBmp4(const QImage &image, const QString &path);

// Writes one icon file with a 32-bit image for each picture (each at most 256 x 256).
bool writeIco(const QList<QImage> &images, const QString &path);

} // namespace artwork
