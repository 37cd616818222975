#pragma once
// The bounds that keep one conversion's memory predictable whatever the file
// claims.
//
// A JPEG is bounded by what its decode holds, not by the size it claims: it
// is decoded already reduced (a 108-megapixel photo at an eighth holds under
// 7 MB), and besides the reduced picture only a progressive JPEG holds much,
// its whole picture's coefficients (two bytes a sample). Both are counted
// from the header before anything is decoded, and a file that would need
// more than kMaxDecodeBytes is refused at once.
//
// GIF and BMP pictures are bounded by what their decoded picture holds
// (kAllocationLimitMB, see Refusal.h); a run-length BMP also by what its bytes
// can describe. Every decode holds its picture in its turn in the component's
// budget (MemoryBudget). No decoder reads more of a file than its picture can
// need. An output may have at most kMaxPixels.

#include <QtGlobal>

namespace imaging {

inline constexpr qint32 kMinDimension = 1;
inline constexpr qint32 kMaxDimension = 65500;
// Larger than any camera's picture, far below what a forged header can claim.
inline constexpr qint64 kMaxPixels = 100'000'000;
inline constexpr int kAllocationLimitMB = 400;
// A 12000 x 9000 progressive JPEG without chroma subsampling needs 648 MB;
// a forged header can claim up to 26 GB.
inline constexpr qint64 kMaxDecodeBytes = qint64(768) << 20;
// The JPEG decoder's buffers besides the coefficients: a few rows of the
// picture, tables. Generous for the widest picture a JPEG can have.
inline constexpr qint64 kDecoderWorkingBytes = qint64(32) << 20;
// What the decodes of one component instance may hold at once: one large
// progressive photo (a 22-megapixel one holds about 70 MB) at a time, any
// number of small or baseline ones beside it.
inline constexpr qint64 kDecodeBudgetBytes = qint64(128) << 20;
// Progressive JPEGs hold about ten scans; hundreds only when forged. Counted
// as the decoder meets them.
inline constexpr int kMaxJpegScans = 500;

} // namespace imaging
