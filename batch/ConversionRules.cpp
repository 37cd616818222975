/*
 * Computes the batch's sizes, output names and progress texts. Widths read from text and heights
 * derived from a picture's ratio both pass through roundToInt32, so a non-finite or out-of-range
 * result becomes nothing instead of a wrapped number. The progress percent rounds halves up on its
 * own, and its range is checked before the clamp.
 */
#include "ConversionRules.h"

#include "PictureFiles.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace batch {

std::optional<qint32> roundToInt32(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // The default rounding mode rounds halves to even.
    const double rounded = std::nearbyint(value);
    // The range is checked before the cast, since converting an out-of-range double to an integer
    // is undefined behaviour.
    if (rounded < double(std::numeric_limits<qint32>::min())
        || rounded > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

std::optional<qint32> parseWidth(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    // If the user's locale cannot read the text, the C locale is tried, so a point as the decimal
    // mark is still read.
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        return std::nullopt;
    return roundToInt32(value);
}

std::optional<qint32> newHeight(qint32 sourceWidth, qint32 sourceHeight, qint32 newWidth)
{
    if (sourceWidth == 0 || sourceHeight == 0)
        return std::nullopt;
    // Example: 4000 x 3000 at 800 gives the float ratio 1.3333334, 800 / 1.3333334 ≈ 599.99998,
    // rounded to 600.
    const float ratio = static_cast<float>(double(sourceWidth) / double(sourceHeight));
    return roundToInt32(double(newWidth) / double(ratio));
}

std::optional<QSize> newSize(qint32 sourceWidth, qint32 sourceHeight, qint32 length, bool longEdge)
{
    if (longEdge && sourceHeight > sourceWidth) {
        // The sides are swapped so the height gets length. Example: 3000 x 4000 at 800 gives 600 x
        // 800.
        const std::optional<qint32> width = newHeight(sourceHeight, sourceWidth, length);
        return width ? std::optional(QSize(*width, length)) : std::nullopt;
    }
    const std::optional<qint32> height = newHeight(sourceWidth, sourceHeight, length);
    return height ? std::optional(QSize(length, *height)) : std::nullopt;
}

qint32 measuredSide(qint32 sourceWidth, qint32 sourceHeight, bool longEdge)
{
    return longEdge ? std::max(sourceWidth, sourceHeight) : sourceWidth;
}

namespace {

filepath::Path followedBy(const filepath::Path &stem, QLatin1StringView tail)
{
    return filepath::Path::fromNative(stem.native() + QByteArray(tail.data(), tail.size()));
}

} // namespace

filepath::Path resizedName(const filepath::Path &name)
{
    return followedBy(name.withoutLastCharacters(4), kResizedSuffix);
}

filepath::Path outputFileName(const filepath::Path &name, bool beside)
{
    const QLatin1StringView newer = newerPictureExtension(QByteArrayView(name.native()));
    if (newer.isEmpty())
        return beside ? resizedName(name) : name;
    // The whole newer extension is cut, e.g. ".heic" is five characters, where resizedName cuts
    // only four.
    const filepath::Path stem = name.chopped(newer.size());
    return followedBy(stem, beside ? kResizedSuffix : QLatin1StringView(".jpg"));
}

std::optional<qint16> progressPercent(qint32 done, qint32 all)
{
    if (all == 0)
        return std::nullopt;
    // Halves round up here, e.g. 1 of 8 is 12.5, which gives 13.
    const double percent = std::floor(double(done) / double(all) * 100.0 + 0.5);
    if (percent < double(std::numeric_limits<qint16>::min())
        || percent > double(std::numeric_limits<qint16>::max()))
        return std::nullopt;
    return static_cast<qint16>(std::clamp(percent, 0.0, 100.0));
}

QString progressText(qint32 done, qint32 all, const QString &percent)
{
    return QString::number(done) + QLatin1Char('/') + QString::number(all) + QStringLiteral(" | ")
        + percent + QLatin1Char('%');
}

} // namespace batch
