#pragma once
// Our own BMP reader: every header size from OS/2 1.x to V5, rows stored
// either way up, 1 to 32 bits a pixel, any contiguous colour masks, and
// run-length data with every pixel defined. Qt's reader refuses or
// misreads several of these. Damage is refused, not drawn: run-length data
// running or moving past the picture's edge, a pixel naming a colour past the
// palette.

#include "PictureDecoder.h"

namespace imaging {

// Reads a BMP (or a .dib, a BMP without its file header) from the open file,
// whose first bytes are head, reading no more than the header says the
// pixels take. target is the size the caller will scale to: a large picture
// is averaged down while reading to no less than twice that size. The decoded
// picture is held in memory (see decodeJpeg).
DecodedPicture decodeBmp(const QString &path, picture::SourceFile &file, const QByteArray &head, const QSize &target,
                         ConversionMemory &memory);

} // namespace imaging
