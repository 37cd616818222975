#pragma once
// Decoding a picture for scaling: upright after its EXIF orientation and, for
// a JPEG, already reduced by the decoder as far as the final scaling allows.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <utility>

namespace picture {
class SourceFile;
}

namespace imaging {

class ConversionMemory;
class MemoryBudget;

struct DecodedPicture {
    DecodedPicture() = default;
    // A picture without what a JPEG carries besides its pixels, or a refusal.
    DecodedPicture(QImage image, QString error)
        : image(std::move(image))
        , error(std::move(error))
    {
    }

    QImage image;  // upright; null on failure. May have alpha and 16 bits a channel.
    QString error; // one sentence naming the file; empty on success
    // What a JPEG carries besides its pixels, as stored: the EXIF block
    // (from "Exif\0\0" on), the colour profile and the comments. The
    // profile is sRGB's where print ink was turned into sRGB.
    QByteArray exif;
    QByteArray xmp; // the XMP packet, from its namespace signature on
    QByteArray iccProfile;
    QList<QByteArray> comments;
    QList<QByteArray> iptc;        // APP13 payloads (IPTC in Photoshop's resource blocks), as stored
    QList<QByteArray> extendedXmp; // the parts of an XMP packet too large for one segment, as stored
};

// The decoder's reduction 1/denominator (1, 2, 4 or 8) for a stored picture
// size and the wanted size in the same orientation: the strongest one that
// still leaves at least one and a half times the wanted size in each
// direction, for the Lanczos filter to make the last step. (Measured on
// photographs: leaving twice the size is 0.1 dB sharper and a third slower
// to decode and scale; leaving just the size loses 0.3 dB.)
int reductionDenominator(const QSize &stored, const QSize &wantedStored);

// Reads a JPEG, HEIF (HEIC or AVIF, the primary image), PNG, WebP, TIFF (the
// first page), GIF (first frame) or BMP picture from the open file (named
// path in sentences); every decoder reads that one descriptor, and no more of
// it than the picture can need. uprightTarget is the size the caller will
// scale to; it steers the reduction while decoding and is counted in what the
// conversion holds. Once the header is read and checked, the conversion's
// memory is held in memory, for as long as memory lives; when memory only
// checks, the decode stops there and returns neither picture nor error unless
// the header is refused.
DecodedPicture decodeUpright(picture::SourceFile &file, const QString &path, const QSize &uprightTarget,
                             ConversionMemory &memory);
// The same holding the memory in budget only while decoding.
DecodedPicture decodeUpright(picture::SourceFile &file, const QString &path, const QSize &uprightTarget,
                             MemoryBudget &budget);
// The same for the file at path, opened here.
DecodedPicture decodeUpright(const QString &path, const QSize &uprightTarget, MemoryBudget &budget);

} // namespace imaging
