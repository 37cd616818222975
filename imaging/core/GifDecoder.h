#pragma once
// The first frame of a GIF, drawn on a white canvas of the GIF's logical
// screen at its own offset; what the frame leaves uncovered or transparent
// stays white.

#include "PictureDecoder.h"

namespace imaging {

DecodedPicture decodeGif(const QString &path);

} // namespace imaging
