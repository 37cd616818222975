#pragma once
// The first frame of a GIF, decoded by giflib and drawn on a white canvas of
// the GIF's logical screen at its own offset; what the frame leaves uncovered
// or transparent stays white.

#include "PictureDecoder.h"

namespace imaging {

// Reads the GIF from the open file, whose first bytes are head, up to the end
// of its first frame and no further; extensions before the frame and the
// frame's data are read only as far as a picture of its size can need. The
// canvas is held in memory (see decodeJpeg).
DecodedPicture decodeGif(const QString &path, picture::SourceFile &file, const QByteArray &head,
                         ConversionMemory &memory);

} // namespace imaging
