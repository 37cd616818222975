#pragma once
// The camera's EXIF block of a JPEG (the payload of its APP1 segment, from
// "Exif\0\0" on), read and rewritten with libexif so that hostile offsets
// and counts are never followed by our own code.

#include <QByteArray>
#include <QSize>

namespace imaging {

// (The orientation is read by picture::exifOrientation, the reader the
// batch's measurement shares.)

// The block for a picture that has been turned upright and scaled to size:
// orientation 1, no embedded thumbnail, the pixel size tags set to size, and
// without the camera maker's notes (a private block, often the largest part,
// of no use to anyone but the maker's software). withoutLocation leaves out
// the GPS entries too. Empty when the block cannot be read or would not fit
// into one segment.
QByteArray uprightExif(const QByteArray &exifPayload, const QSize &size, bool withoutLocation);

} // namespace imaging
