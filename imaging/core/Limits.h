#pragma once
// The bounds that keep one conversion's memory predictable whatever the file
// claims. A picture's header may claim at most kMaxPixels and an output may
// have at most kMaxPixels; the reader allocates at most kAllocationLimitMB for
// a decoded picture (four bytes a pixel of kMaxPixels). A JPEG is decoded
// already reduced, so a photograph costs only the decoder's working buffers
// besides: for a progressive JPEG up to six bytes a stored pixel. The worst
// case, a forged progressive JPEG claiming 100 megapixels, stays under 1 GB
// and is refused within seconds.

#include <QtGlobal>

namespace imaging {

inline constexpr qint32 kMinDimension = 1;
inline constexpr qint32 kMaxDimension = 65500;
// Larger than any camera's picture, far below what a forged header can claim.
inline constexpr qint64 kMaxPixels = 100'000'000;
inline constexpr int kAllocationLimitMB = 400;
// Progressive JPEGs hold about ten scans; hundreds only when forged.
inline constexpr int kMaxJpegScans = 500;

} // namespace imaging
