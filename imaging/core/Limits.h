#pragma once
// The bounds that keep one conversion's memory predictable whatever the file
// claims.
//
// Each conversion holds, from its decode to its encode, one reservation in
// its component's budget (see ConversionMemory): the largest of what its
// decode, turning, scaling and encoding hold, estimated from the picture's
// header and the size asked before any pixel memory is taken. Conversions
// sharing a budget wait until theirs fits beside the others'; one larger than
// the whole budget runs alone. So the pixels in flight stay within the
// budget's capacity, or within one conversion's bound when a single
// conversion is larger.
//
// Two kinds of size drive that memory, and they are bounded apart:
// - what the file claims, which whoever made the file chooses: a JPEG whose
//   least possible decode (at the decoder's strongest reduction, an eighth,
//   plus the whole picture's coefficients if it is progressive) would take
//   more than kMaxClaimedDecodeBytes is refused from its header, before any
//   of its picture data is read, so a forged header costs neither memory nor
//   time whatever follows it. GIF and BMP pictures are bounded by their decoded picture
//   (kAllocationLimitMB, see Refusal.h); a run-length BMP also by what its
//   bytes can describe.
// - the size asked, which the user chooses: a conversion may take up to
//   kMaxConversionBytes (a large output of a large photograph), running alone
//   when it needs more than the budget.
//
// A JPEG is decoded already reduced (a 108-megapixel photo at an eighth holds
// under 7 MB); besides the reduced picture only a progressive JPEG holds
// much, its whole picture's coefficients (two bytes a sample). No decoder
// reads more of a file than its picture can need. An output may have at most
// kMaxPixels. Metadata (at most a few MB a picture) and the decoders' tables
// are not counted.

#include <QtGlobal>

namespace imaging {

inline constexpr qint32 kMinDimension = 1;
inline constexpr qint32 kMaxDimension = 65500;
// Larger than any camera's picture, far below what a forged header can claim.
inline constexpr qint64 kMaxPixels = 100'000'000;
inline constexpr int kAllocationLimitMB = 400;
// What the conversions of one component instance may hold at once: one
// large progressive photo (a 22-megapixel one holds about 70 MB) at a time,
// any number of small or baseline ones beside it. (192 MB let two large
// progressive decodes overlap: the 500-picture benchmark's peak grew from
// 153 to 245 MB with two workers.)
inline constexpr qint64 kConversionBudgetBytes = qint64(128) << 20;
// The most a JPEG's header may make one conversion hold whatever size is
// asked: its least decode (see above) must fit, or it is refused from the
// header. A progressive photo of 33 megapixels with full-resolution colour
// (or 67 with the usual halved colour) fits, and runs alone where it needs
// more than the budget; a 65500 x 65500 colour JPEG needs 256 MB even at an
// eighth.
inline constexpr qint64 kMaxClaimedDecodeBytes = qint64(192) << 20;
// The most one conversion may hold: a 100-megapixel output of a 108-megapixel
// photo holds about 870 MB.
inline constexpr qint64 kMaxConversionBytes = qint64(1) << 30;
// The JPEG decoder's buffers besides the coefficients: a few rows of the
// picture, tables. Generous for the widest picture a JPEG can have.
inline constexpr qint64 kDecoderWorkingBytes = qint64(32) << 20;
// Progressive JPEGs hold about ten scans (a few dozen at most); hundreds only
// when forged. Each scan is a pass of the decoder over every block of the
// picture, so the scans a picture may have follow from the blocks its header
// declares: at most kMaxJpegScanBlocks blocks over all scans, never fewer
// than kMinJpegScans scans nor more than kMaxJpegScans. Counted as the
// decoder meets them, so a forged file is refused after a bounded amount of
// work (a 218 KB file of 500 scans took 16 s before).
inline constexpr int kMaxJpegScans = 500;
inline constexpr int kMinJpegScans = 32;
inline constexpr qint64 kMaxJpegScanBlocks = qint64(32) << 20;

} // namespace imaging
