#include "ConversionMemory.h"

#include "Limits.h"

#include <algorithm>

namespace imaging {

namespace {

qint64 rgb32Bytes(const QSize &size)
{
    return qint64(size.width()) * size.height() * 4;
}

} // namespace

qint64 ConversionMemory::peakBytes(qint64 decodeBytes, const QSize &picture) const
{
    const qint64 decoded = rgb32Bytes(picture); // a grey picture is counted as if in colour
    const qint64 result = rgb32Bytes(m_target);
    // The scaling's rings: some tens of lines of the source and of the
    // result, three channels of 16 bits each.
    const qint64 rings = qint64(64) * 6 * (qint64(picture.width()) + m_target.width());
    const qint64 turning = 2 * decoded;            // the stored picture and its upright copy
    const qint64 scaling = decoded + result + rings;
    const qint64 encoding = 2 * result;           // the result and its encoded bytes (twice, smaller)
    return std::max({decodeBytes, turning, scaling, encoding});
}

bool ConversionMemory::hold(qint64 decodeBytes, const QSize &picture, QString *refusal)
{
    refusal->clear();
    const qint64 peak = peakBytes(decodeBytes, picture);
    if (peak > kMaxConversionBytes) {
        const QString what = m_target.isEmpty()
                                 ? QStringLiteral("decoding it")
                                 : QStringLiteral("converting it to %1 x %2 pixels").arg(m_target.width()).arg(m_target.height());
        *refusal = QStringLiteral("%1 would take %2 MB of memory, more than the %3 MB allowed")
                       .arg(what)
                       .arg(megabytes(peak))
                       .arg(kMaxConversionBytes >> 20);
        return false;
    }
    if (m_mode == Mode::Check) {
        m_stopped = true;
        return false;
    }
    if (m_mode == Mode::Again)
        return true;
    m_reservation = m_budget.reserve(peak);
    return true;
}

} // namespace imaging
