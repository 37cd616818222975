#pragma once
// The camera's EXIF block of a JPEG (the payload of its APP1 segment, from
// "Exif\0\0" on), read and rewritten with libexif so that hostile offsets
// and counts are never followed by our own code.

#include <QByteArray>
#include <QSize>

namespace imaging {

inline constexpr char kExifSignature[] = "Exif\0\0"; // 6 bytes with the two zeros

// The orientation tag, 1 to 8; 1 when there is none or it is not valid.
int exifOrientation(const QByteArray &exifPayload);

// The block for a picture that has been turned upright and scaled to size:
// orientation 1, no embedded thumbnail, the pixel size tags set to size.
// Empty when the block cannot be read or would not fit into one segment.
QByteArray uprightExif(const QByteArray &exifPayload, const QSize &size);

} // namespace imaging
