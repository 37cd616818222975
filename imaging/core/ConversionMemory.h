#pragma once
// What one conversion holds in memory from its decode to its encode, held in
// the component's budget as one reservation.
//
// The reservation is taken once the picture's header tells its size, before
// any pixel memory is taken, and kept until the JPEG has been written: it
// covers the decode (the decoded picture and what the decoder holds besides,
// such as a progressive JPEG's coefficients), turning the picture upright,
// the scaling (the decoded picture, the result and the filter's rings of
// lines) and the encode (the result and the encoded bytes). What is reserved
// is the largest of those phases, estimated from the sizes alone; metadata
// and the decoders' tables are not counted.

#include "MemoryBudget.h"

#include <QSize>
#include <QString>

namespace imaging {

class ConversionMemory {
public:
    // Check: the conversion only checks what it would do: hold() refuses what
    // a conversion would refuse, but reserves nothing and stops the decode.
    // Again: a smaller decode of a conversion that holds its reservation
    // already (a picture made smaller to fit a number of bytes needs less
    // than the first decode): refused alike, it reserves nothing more, since
    // a second reservation beside the first could wait for ever on another
    // conversion waiting for this one.
    enum class Mode { Convert, Check, Again };

    ConversionMemory(MemoryBudget &budget, const QSize &target, Mode mode = Mode::Convert)
        : m_budget(budget), m_target(target), m_mode(mode)
    {
    }
    ConversionMemory(const ConversionMemory &) = delete;
    ConversionMemory &operator=(const ConversionMemory &) = delete;

    // Called by a decoder once its header has been read and checked, before
    // it takes any memory for pixels: decodeBytes is the most its decode
    // holds at once (the decoded picture included), picture the size of the
    // decoded picture it hands on. True: decode, the memory is reserved
    // (waiting for room in the budget). False: stop; *refusal says why, or is
    // empty when a check stops here because the conversion would go on.
    bool hold(qint64 decodeBytes, const QSize &picture, QString *refusal);

    // The most the whole conversion holds at once, from the sizes alone.
    qint64 peakBytes(qint64 decodeBytes, const QSize &picture) const;

    // Whether a check stopped the decode after the header.
    bool stoppedAfterHeader() const { return m_stopped; }

private:
    MemoryBudget &m_budget;
    const QSize m_target;
    const Mode m_mode;
    bool m_stopped = false;
    MemoryBudget::Reservation m_reservation;
};

// The text of a size in whole megabytes, rounded up.
inline qint64 megabytes(qint64 bytes)
{
    return (bytes + (qint64(1) << 20) - 1) >> 20;
}

} // namespace imaging
