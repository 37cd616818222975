/*
 * Coerces late-bound arguments the way automation does. toInteger sorts a variant by its metatype
 * into booleans, unsigned and signed integers, floating values and text, and checks each through
 * fromDouble or inRange against the caller's bounds. The sized wrappers only supply those bounds
 * and narrow the result. sameValue, parseArgument and formatValue use the same metatype classes to
 * compare, read and print values.
 */
#include "com/Variants.h"

#include <QLocale>
#include <QMetaType>
#include <QRegularExpression>

#include <cmath>

namespace com {
namespace {

bool isIntegral(const QVariant &value)
{
    // Bool is not counted as integral, so sameValue tells true from 1.
    switch (value.metaType().id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

HResult fromDouble(double d, qint64 min, qint64 max, qint64 *out)
{
    if (!std::isfinite(d))
        return DISP_E_OVERFLOW;
    // Example: 2.5 becomes 2 and 3.5 becomes 4; non-finite values were refused above.
    const double rounded = std::nearbyint(d); // the default mode rounds halves to even
    if (rounded < static_cast<double>(min) || rounded > static_cast<double>(max))
        return DISP_E_OVERFLOW;
    *out = static_cast<qint64>(rounded);
    return S_OK;
}

HResult inRange(qint64 v, qint64 min, qint64 max, qint64 *out)
{
    if (v < min || v > max)
        return DISP_E_OVERFLOW;
    *out = v;
    return S_OK;
}

} // namespace

HResult toInteger(const QVariant &value, qint64 min, qint64 max, qint64 *out)
{
    if (!value.isValid())
        return inRange(0, min, max, out);
    if (value.metaType().id() == QMetaType::Bool)
        return inRange(value.toBool() ? 1 : 0, min, max, out);
    // Read as unsigned so that values above the qint64 maximum are caught rather than wrapped
    // negative.
    if (value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong) {
        const quint64 u = value.toULongLong();
        if (u > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            return DISP_E_OVERFLOW;
        return inRange(static_cast<qint64>(u), min, max, out);
    }
    if (isIntegral(value))
        return inRange(value.toLongLong(), min, max, out);
    if (isFloating(value))
        return fromDouble(value.toDouble(), min, max, out);
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        // Whole numbers are tried first so large integers keep full precision. Only then is a
        // decimal or exponent form rounded, so " 7.5 " gives 8.
        const qint64 v = text.toLongLong(&ok);
        if (ok)
            return inRange(v, min, max, out);
        const double d = text.toDouble(&ok);
        if (ok)
            return fromDouble(d, min, max, out);
        return DISP_E_TYPEMISMATCH;
    }
    return DISP_E_TYPEMISMATCH;
}

HResult toInt16(const QVariant &value, qint16 *out)
{
    qint64 v = 0;
    const HResult hr = toInteger(value, -32768, 32767, &v);
    if (succeeded(hr))
        *out = static_cast<qint16>(v);
    return hr;
}

HResult toInt32(const QVariant &value, qint32 *out)
{
    qint64 v = 0;
    const HResult hr = toInteger(value, std::numeric_limits<qint32>::min(),
                                 std::numeric_limits<qint32>::max(), &v);
    if (succeeded(hr))
        *out = static_cast<qint32>(v);
    return hr;
}

HResult toUInt32Bits(const QVariant &value, quint32 *out)
{
    qint64 v = 0;
    // The range spans both signed and unsigned 32-bit values so the cast keeps the bit pattern: -1
    // becomes 0xFFFFFFFF.
    const HResult hr = toInteger(value, std::numeric_limits<qint32>::min(),
                                 std::numeric_limits<quint32>::max(), &v);
    if (succeeded(hr))
        *out = static_cast<quint32>(v);
    return hr;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (isIntegral(a) && isIntegral(b)) {
        const bool aUnsignedBig = a.metaType().id() == QMetaType::ULongLong
            && a.toULongLong() > static_cast<quint64>(std::numeric_limits<qint64>::max());
        const bool bUnsignedBig = b.metaType().id() == QMetaType::ULongLong
            && b.toULongLong() > static_cast<quint64>(std::numeric_limits<qint64>::max());
        // A ULongLong above the qint64 maximum can only equal another such value, since converting
        // it to qint64 would wrap it negative.
        if (aUnsignedBig || bUnsignedBig)
            return aUnsignedBig && bUnsignedBig && a.toULongLong() == b.toULongLong();
        return a.toLongLong() == b.toLongLong();
    }
    // Mixed integral and floating values compare as doubles, so int 5 equals 5.0.
    if ((isIntegral(a) || isFloating(a)) && (isIntegral(b) || isFloating(b)))
        return a.toDouble() == b.toDouble();
    // Otherwise the types must match too, so the text "5" differs from 5.
    return a.metaType() == b.metaType() && a == b;
}

QVariant parseArgument(const QString &text)
{
    if (text.startsWith(QStringLiteral("s:")))
        return text.mid(2);
    if (text == QStringLiteral("true"))
        return true;
    if (text == QStringLiteral("false"))
        return false;
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok);
    if (ok) {
        // Values that fit 32 bits come back as qint32 and wider ones as qint64; 3000000000, for
        // example, stays 64-bit.
        if (whole >= std::numeric_limits<qint32>::min() && whole <= std::numeric_limits<qint32>::max())
            return static_cast<qint32>(whole);
        return whole;
    }
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        // The decimal parse rejects a 0x prefix, so hexadecimal lands here. 0xFFFFFFFF gives -1 as
        // its 32-bit pattern, and wider values fail and end as text.
        const quint32 bits = text.mid(2).toUInt(&ok, 16);
        if (ok)
            return static_cast<qint32>(bits);
    }
    // Only plain decimal notation counts as a number, so that "inf" or "1e5x" stay text.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (decimal.match(text).hasMatch())
        return text.toDouble();
    return text;
}

QString formatValue(const QVariant &value)
{
    if (!value.isValid())
        return {};
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (isIntegral(value))
        return value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong
            ? QString::number(value.toULongLong())
            : QString::number(value.toLongLong());
    // FloatingPointShortest prints the fewest digits that read back to the same double, e.g. 0.1
    // rather than 0.1000000000000000055.
    if (isFloating(value))
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return value.toString();
}

QString hex32(quint32 value)
{
    // Only the digits are upper-cased, so the prefix stays a lower-case 0x; e.g. 180625 gives
    // 0x0002C191.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace com
