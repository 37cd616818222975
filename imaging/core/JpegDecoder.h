#pragma once
// JPEG decoding through libjpeg itself: every warning of the decoder is
// looked at, the picture is reduced in the DCT domain while it is decoded,
// four-channel print JPEGs come out in true colours, and the memory the
// decode will hold is known, and bounded, before any of it is taken.

#include "PictureDecoder.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace imaging {

class MemoryBudget;

// Whether the bytes start like a JPEG file.
bool looksLikeJpeg(const QByteArray &head);

// Decodes the whole file in bytes (named path in sentences) upright, reduced
// as far as the scaling to uprightTarget allows. The memory the decode holds
// is reserved in budget for as long as it runs.
DecodedPicture decodeJpeg(const QString &path, const QByteArray &bytes, const QSize &uprightTarget,
                          MemoryBudget &budget);


} // namespace imaging
