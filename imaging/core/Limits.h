#pragma once
// The bounds that keep one conversion's memory predictable whatever the file
// claims. A decoded picture never needs more than kAllocationLimitMB (four
// bytes a pixel of at most kMaxPixels); a JPEG is decoded already reduced, so
// for photographs only the library's own working buffers count besides.

#include <QtGlobal>

namespace imaging {

inline constexpr qint32 kMinDimension = 1;
inline constexpr qint32 kMaxDimension = 65500;
// Larger than any camera's picture, far below what a forged header can claim.
inline constexpr qint64 kMaxPixels = 100'000'000;
inline constexpr int kAllocationLimitMB = 400;

} // namespace imaging
