#pragma once
// JPEG decoding through libjpeg itself: every warning of the decoder is
// looked at, the picture is reduced in the DCT domain while it is decoded,
// four-channel print JPEGs come out in sRGB through their colour profile
// (ColourTransform), and the memory the
// decode will hold is known, and bounded, before any of it is taken.

#include "PictureDecoder.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace picture {
class SourceFile;
}

namespace imaging {

class ConversionMemory;

// Whether the bytes start like a JPEG file.
bool looksLikeJpeg(const QByteArray &head);

// Decodes the JPEG file (named path in sentences) upright, reduced as far as
// the scaling to uprightTarget allows, streaming it from the open file: no
// more of it is read than its header and its blocks can take. A picture
// whose least decode would take more than a header may claim
// (kMaxClaimedDecodeBytes) is refused from its header; otherwise the memory is held in memory before the decode starts
// (a check stops there, returning neither picture nor error).
DecodedPicture decodeJpeg(const QString &path, picture::SourceFile &file, const QSize &uprightTarget,
                          ConversionMemory &memory);


} // namespace imaging
