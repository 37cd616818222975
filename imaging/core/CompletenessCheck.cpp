#include "CompletenessCheck.h"

#include <QFile>
#include <QtEndian>

namespace imaging {

namespace {

const QString kCutOff = QStringLiteral("the file is cut off before the end of its pixel data");

quint16 little16(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Skips a chain of GIF data sub-blocks; false when the file ends inside it.
bool skipSubBlocks(QFile &file)
{
    for (;;) {
        char length = 0;
        if (!file.getChar(&length))
            return false;
        if (length == 0)
            return true;
        const qint64 next = file.pos() + quint8(length);
        if (next > file.size() || !file.seek(next))
            return false;
    }
}

bool skipColourTable(QFile &file, quint8 flags)
{
    if (!(flags & 0x80))
        return true;
    const qint64 next = file.pos() + 3 * (qint64(1) << ((flags & 0x07) + 1));
    return next <= file.size() && file.seek(next);
}

// Counts the pixels a GIF frame's LZW data yields, without making them: the
// table keeps only the length of each code's string.
class LzwPixelCounter {
public:
    explicit LzwPixelCounter(int minimumCodeSize)
        : m_clear(1 << minimumCodeSize), m_minimumCodeSize(minimumCodeSize)
    {
        for (int code = 0; code < m_clear; ++code)
            m_lengths[code] = 1;
        restart();
    }

    // Feeds data bytes; false once the data is finished (end code or broken).
    bool feed(quint8 byte)
    {
        m_bits |= quint32(byte) << m_bitCount;
        m_bitCount += 8;
        while (!m_finished && m_bitCount >= m_codeSize) {
            const int code = int(m_bits & ((1u << m_codeSize) - 1));
            m_bits >>= m_codeSize;
            m_bitCount -= m_codeSize;
            take(code);
        }
        return !m_finished;
    }

    qint64 pixels() const { return m_pixels; }

private:
    void restart()
    {
        m_codeSize = m_minimumCodeSize + 1;
        m_next = m_clear + 2;
        m_previous = -1;
    }

    void take(int code)
    {
        if (code == m_clear) {
            restart();
            return;
        }
        if (code == m_clear + 1) {
            m_finished = true;
            return;
        }
        if (m_previous < 0) {
            if (code > m_clear) { // a string before any was defined
                m_finished = true;
                return;
            }
            m_pixels += 1;
            m_previous = code;
            widen();
            return;
        }
        qint64 length = 0;
        if (code < m_next)
            length = m_lengths[code];
        else if (code == m_next && m_next < kTableSize)
            length = m_lengths[m_previous] + 1;
        else {
            m_finished = true;
            return;
        }
        m_pixels += length;
        if (m_next < kTableSize) {
            m_lengths[m_next] = m_lengths[m_previous] + 1;
            ++m_next;
        }
        widen();
        m_previous = code;
    }

    // After every code, the first one's included: codes widen once the next
    // free one needs another bit (with a minimum code size of 1, right after
    // the first code).
    void widen()
    {
        if (m_next >= (1 << m_codeSize) && m_codeSize < 12)
            ++m_codeSize;
    }

    static constexpr int kTableSize = 4096;
    qint64 m_lengths[kTableSize] = {};
    const int m_clear;
    const int m_minimumCodeSize;
    int m_codeSize = 0;
    int m_next = 0;
    int m_previous = -1;
    quint32 m_bits = 0;
    int m_bitCount = 0;
    qint64 m_pixels = 0;
    bool m_finished = false;
};

// Reads the first frame's data sub-blocks; true when the file holds them all.
// pixels receives what the data yields, up to where it ends or breaks.
bool readFrameData(QFile &file, int minimumCodeSize, qint64 *pixels)
{
    LzwPixelCounter counter(minimumCodeSize);
    bool feeding = true;
    for (;;) {
        char length = 0;
        if (!file.getChar(&length))
            return false;
        if (length == 0)
            break;
        const QByteArray block = file.read(quint8(length));
        if (block.size() != quint8(length))
            return false;
        for (int i = 0; feeding && i < block.size(); ++i)
            feeding = counter.feed(quint8(block[i]));
    }
    *pixels = counter.pixels();
    return true;
}

QString missingGifData(QFile &file)
{
    const QByteArray header = file.read(13);
    if (header.size() < 13 || !skipColourTable(file, quint8(header[10])))
        return kCutOff;
    for (;;) {
        char introducer = 0;
        if (!file.getChar(&introducer))
            return kCutOff;
        if (quint8(introducer) == 0x21) { // extension: label, then sub-blocks
            char label = 0;
            if (!file.getChar(&label) || !skipSubBlocks(file))
                return kCutOff;
        } else if (quint8(introducer) == 0x2c) { // the first frame
            const QByteArray descriptor = file.read(9);
            char minimumCodeSize = 0;
            if (descriptor.size() < 9 || !skipColourTable(file, quint8(descriptor[8]))
                || !file.getChar(&minimumCodeSize))
                return kCutOff;
            if (minimumCodeSize < 1 || minimumCodeSize > 11) // 1 is legal for two-colour pictures
                return QStringLiteral("the picture's data is damaged");
            qint64 pixels = 0;
            if (!readFrameData(file, minimumCodeSize, &pixels))
                return kCutOff;
            const qint64 needed = qint64(little16(descriptor, 4)) * little16(descriptor, 6);
            if (pixels < needed)
                return QStringLiteral("the picture's data ends after %1 of its %2 pixels").arg(pixels).arg(needed);
            return QString();
        } else {
            // The trailer or garbage before any frame: the reader decides.
            return QString();
        }
    }
}

} // namespace

QString missingData(const QString &path, const QByteArray &format)
{
    if (format != "gif")
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be opened (%1)").arg(file.errorString());
    return missingGifData(file);
}

} // namespace imaging
