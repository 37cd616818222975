#pragma once
// The XMP packet of a JPEG (the payload of its APP1 segment, from the XMP
// namespace signature on), edited with exempi, a full XMP parser: the
// properties the conversion makes wrong (orientation, pixel size) are set
// right however the packet spells them (any prefix bound to the namespace,
// attribute or element, with or without a datatype), so that a viewer that
// reads XMP before EXIF does not turn the upright result again.

#include <QByteArray>
#include <QSize>

namespace imaging {

inline constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/"; // followed by a zero byte
// The parts of a packet too large for one segment (its "extended XMP").
inline constexpr char kExtendedXmpSignature[] = "http://ns.adobe.com/xmp/extension/"; // followed by a zero byte

bool isXmpPayload(const QByteArray &app1Payload);
bool isExtendedXmpPayload(const QByteArray &app1Payload);

// The packet for a picture that has been turned upright and scaled to size;
// withoutLocation leaves out its GPS properties. Empty when the packet cannot
// be read as XMP (then *unreadable is set, when given), or no longer fits one segment.
QByteArray uprightXmp(const QByteArray &xmpPayload, const QSize &size, bool withoutLocation,
                      bool *unreadable = nullptr);

} // namespace imaging
