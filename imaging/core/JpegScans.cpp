/*
 * Counts the start-of-scan markers in a JPEG's bytes by walking its marker segments without
 * decoding. Each segment is skipped by its two-byte big-endian length. Between segments, memchr
 * jumps to the next 0xFF, which passes over entropy-coded data. Stuffed bytes, restart markers and
 * fill bytes are stepped over, and the walk ends at end of image or when the bytes run out.
 */
#include "JpegScans.h"

#include <cstring>

namespace imaging {

namespace {

constexpr uchar kMarkerPrefix = 0xff;
constexpr uchar kStartOfScan = 0xda;
constexpr uchar kEndOfImage = 0xd9;

bool standsAlone(uchar marker)
{
    // Stuffed zero, restart markers, start of image and the reserved TEM.
    return marker == 0x00 || (marker >= 0xd0 && marker <= 0xd8) || marker == 0x01;
}

int countScans(const uchar *data, qint64 size)
{
    int scans = 0;
    qint64 at = 0;
    while (at + 1 < size) {
        if (data[at] != kMarkerPrefix) {
            // Entropy-coded data: jump to the next possible marker.
            const void *next = std::memchr(data + at, kMarkerPrefix, size_t(size - at));
            if (!next)
                break;
            at = static_cast<const uchar *>(next) - data;
            continue;
        }
        const uchar marker = data[at + 1];
        if (marker == kMarkerPrefix) { // fill byte
            ++at;
            continue;
        }
        if (marker == kEndOfImage)
            break;
        if (standsAlone(marker)) {
            at += 2;
            continue;
        }
        if (marker == kStartOfScan)
            ++scans;
        if (at + 3 >= size)
            break;
        const int length = (data[at + 2] << 8) | data[at + 3];
        // The length counts its own two bytes but not the marker, so a segment of length 16 at
        // offset 100 sends the walk to 118.
        at += 2 + length;
    }
    return scans;
}

} // namespace

int jpegScanCount(const QByteArray &bytes)
{
    return countScans(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
}

} // namespace imaging
