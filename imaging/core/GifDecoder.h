#pragma once
// The first frame of a GIF, decoded by giflib and drawn on a white canvas of
// the GIF's logical screen at its own offset; what the frame leaves uncovered
// or transparent stays white.

#include "PictureDecoder.h"

namespace imaging {

// Reads the GIF from the open file, whose first bytes are head, up to the end
// of its first frame and no further; extensions before the frame and the
// frame's data are read only as far as a picture of its size can need. target
// is the size the caller will scale to: the canvas is averaged down while it
// is drawn to no less than twice that size. The canvas is held in memory
// (see decodeJpeg).
DecodedPicture decodeGif(const QString &path, picture::SourceFile &file, const QByteArray &head, const QSize &target,
                         ConversionMemory &memory);

} // namespace imaging
