#pragma once
// A progressive JPEG is stored as a series of scans, each a pass over the
// whole picture. Cameras and editors write about ten; a forged file can hold
// hundreds of thousands of nearly empty scans, each costing the decoder a
// full pass, and so keep it busy for minutes.

#include <QByteArray>

namespace imaging {

// The number of scans (start-of-scan markers) in a JPEG file's bytes, found by
// walking its markers without decoding.
int jpegScanCount(const QByteArray &bytes);

} // namespace imaging
