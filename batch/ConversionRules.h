#pragma once
// The batch's computations: sizes, output paths and the progress texts.

#include "Path.h"

#include <QSize>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace batch {

// The widest output the batch asks for; wider widths are refused before the first picture.
inline constexpr qint32 LargestWidth = 65500;

// Nearest whole number, halves to even; nothing when outside 32 bits.
std::optional<qint32> roundToInt32(double value);

// The width text read as a number in the user's locale (then the C locale),
// rounded half to even; nothing when it is not a number or out of range.
std::optional<qint32> parseWidth(const QString &text);

// The new height for a picture of sourceWidth x sourceHeight at newWidth:
// the ratio is kept as a 32-bit float, the height rounded half to even.
// Nothing when a side is 0 or the height leaves 32 bits.
std::optional<qint32> newHeight(qint32 sourceWidth, qint32 sourceHeight, qint32 newWidth);

// The new size at length: the new width, or under longEdge the new length of
// the longer side (a square counts as wide, so a portrait's height becomes
// length). The other side follows in proportion, rounded as newHeight rounds.
// Nothing when newHeight gives nothing.
std::optional<QSize> newSize(qint32 sourceWidth, qint32 sourceHeight, qint32 length, bool longEdge);

// The side the skip test compares with the length: the width, or under
// longEdge the longer side.
qint32 measuredSide(qint32 sourceWidth, qint32 sourceHeight, bool longEdge);

// What ends the name of every picture written beside its original; such
// pictures are never taken as sources.
inline constexpr QLatin1StringView kResizedSuffix("_Resized.jpg");

// The same-folder output name: the name less its last four characters, then
// kResizedSuffix. A character is what people read as one (a UTF-8 sequence),
// or a byte that is not part of one.
filepath::Path resizedName(const filepath::Path &name);

// The output's name for the picture name: beside the original
// resizedName(name), else the name itself; except that a picture of a newer
// kind (kNewerPictureExtensions) loses its whole extension for
// kResizedSuffix or ".jpg", as a HEIC or PNG name holding JPEG data would be
// misread by every viewer (IMG_1.heic gives IMG_1_Resized.jpg or IMG_1.jpg).
filepath::Path outputFileName(const filepath::Path &name, bool beside);

// The percent of done out of all, halves up, clamped to 0..100; nothing when
// all is 0 or the unclamped percent leaves 16 bits.
std::optional<qint16> progressPercent(qint32 done, qint32 all);

// "3/10 | 30%"
QString progressText(qint32 done, qint32 all, const QString &percent);

} // namespace batch
