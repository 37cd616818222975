#pragma once
// The readers of HEIF (HEIC and AVIF), PNG, WebP and TIFF, each through the
// library made for the format, from the file opened once
// (picture::FormatHeaders reads their headers, the same way for the batch's
// measurement). Each gives what the JPEG decoder gives: the picture upright
// (the file's own turn, or its EXIF or TIFF orientation), the memory counted
// from the header and held in memory before any pixel is decoded (a check
// stops there), a damaged or cut file refused with its reason, and the
// metadata kept as a JPEG keeps it (EXIF, XMP, colour profile). Transparent
// pictures keep their alpha channel for the conversion to put on white;
// sixteen-bit pictures come out with sixteen bits a channel.

#include "PictureDecoder.h"

#include <QSize>
#include <QString>

namespace picture {
class SourceFile;
}

namespace imaging {

class ConversionMemory;

// The primary image of a HEIF file, its rotation and mirror applied by libheif.
DecodedPicture decodeHeif(const QString &path, picture::SourceFile &file, ConversionMemory &memory);
// The picture of a PNG (the first frame of an animated one), row by row,
// interlaced or not.
DecodedPicture decodePng(const QString &path, picture::SourceFile &file, ConversionMemory &memory);
// The first frame of a WebP, a single still one reduced by the decoder while
// it decodes as far as the scaling to uprightTarget allows.
DecodedPicture decodeWebp(const QString &path, picture::SourceFile &file, const QSize &uprightTarget,
                          ConversionMemory &memory);
// The first page of a TIFF, strip by strip or tile by tile; print pictures
// (CMYK) in sRGB through lcms2 as print JPEGs are.
DecodedPicture decodeTiff(const QString &path, picture::SourceFile &file, ConversionMemory &memory);

} // namespace imaging
