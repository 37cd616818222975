#pragma once
// The picture loader as the batch uses it: a picture's extent, read from the
// file's header without decoding the pixels.

#include <QString>
#include <QtGlobal>

namespace picture {

struct Extent {
    bool ok = false;
    qint32 widthHimetric = 0;  // hundredths of a millimetre, upright
    qint32 heightHimetric = 0;
    QString error;             // one readable sentence when !ok
};

// Reads width and height from the header of a JPEG, GIF, BMP, HEIF (HEIC,
// AVIF), PNG, WebP or TIFF file, turned upright as the component turns it, as HIMETRIC at 96 pixels to the inch. The
// file is opened once, only if it is a regular file, and read with the header
// readers the imaging component decodes with (JpegHeader, PictureHeaders,
// FormatHeaders), so
// that the size measured here is the upright size the component decodes.
Extent LoadPicture(const QString &path);
class SourceFile;
// The same for a picture already open; shown names it in a failure.
Extent LoadPicture(SourceFile &file, const QString &shown);

// The sentence of a picture that cannot be read, naming it by path, for reason.
QString cannotBeRead(const QString &path, const QString &reason);

// Screen pixels to HIMETRIC as a picture object reports its extent: x 2540 /
// 96, rounded to nearest.
qint32 pixelsToHimetric(qint32 pixels);

// HIMETRIC to screen pixels: x 1440 / 2540 gives twips, / 15 gives pixels,
// rounded to nearest with halves to even.
qint32 himetricToPixels(qint32 himetric);

} // namespace picture
