#pragma once
// Our own BMP reader: every header size from OS/2 1.x to V5, rows stored
// either way up, 1 to 32 bits a pixel, any contiguous colour masks, and
// run-length data with every pixel defined. Qt's reader refuses or
// misreads several of these.

#include "PictureDecoder.h"

namespace imaging {

// Reads a BMP (or a .dib, a BMP without its file header). target is the size
// the caller will scale to: a large picture is averaged down while reading to
// no less than twice that size.
DecodedPicture decodeBmp(const QString &path, const QSize &target);

} // namespace imaging
