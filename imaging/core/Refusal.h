#pragma once
// The one form of every refusal the decoders give, and the memory bound of a
// decoded picture.

#include "Limits.h"
#include "PictureDecoder.h"

namespace imaging {

inline QString cutOffBeforePixelData()
{
    return QStringLiteral("the file is cut off before the end of its pixel data");
}

inline DecodedPicture refusal(const QString &path, const QString &reason)
{
    return {QImage(), QStringLiteral("The picture \"%1\" cannot be converted: %2.").arg(path, reason)};
}

// Whether a decoded picture of width x height pixels, four bytes each, fits
// the memory one picture may take.
inline bool fitsInMemory(qint64 width, qint64 height)
{
    return width * height <= qint64(kAllocationLimitMB) * 1024 * 1024 / 4;
}

inline QString tooLargeForMemory(qint64 width, qint64 height)
{
    return QStringLiteral("it claims %1 x %2 pixels, more than the %3 megapixels one picture may take in memory")
        .arg(width)
        .arg(height)
        .arg(qint64(kAllocationLimitMB) * 1024 * 1024 / 4 / 1'000'000);
}

} // namespace imaging
