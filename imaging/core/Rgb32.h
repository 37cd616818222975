#pragma once
// How libjpeg names the order of bytes that QImage::Format_RGB32 has in
// memory, for the decoder's output and the writer's input alike.

#include <QtGlobal>

#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

namespace imaging {

constexpr J_COLOR_SPACE kRgb32Space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

} // namespace imaging
