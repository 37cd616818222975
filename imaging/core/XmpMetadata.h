#pragma once
// The XMP packet of a JPEG (the payload of its APP1 segment, from the XMP
// namespace signature on). It is kept with the result; the properties that
// the conversion makes wrong (orientation, pixel size) are set right, so that
// a viewer that reads XMP before EXIF does not turn the upright result again.

#include <QByteArray>
#include <QSize>

namespace imaging {

inline constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/"; // followed by a zero byte

bool isXmpPayload(const QByteArray &app1Payload);

// The packet for a picture that has been turned upright and scaled to size.
QByteArray uprightXmp(const QByteArray &xmpPayload, const QSize &size);

} // namespace imaging
