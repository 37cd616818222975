#include "GifDecoder.h"

#include "CompletenessCheck.h"
#include "PictureHeaders.h"
#include "Refusal.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <vector>

namespace imaging {

namespace {

const QString kCutOff = QStringLiteral("the file is cut off before the end of its pixel data");
const QString kDamaged = QStringLiteral("the picture's data is damaged");

// A GIF file held in memory with bounds-checked reading.
class GifBytes {
public:
    explicit GifBytes(const QByteArray &bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_at >= m_bytes.size(); }
    bool has(qint64 count) const { return m_at + count <= m_bytes.size(); }
    quint8 byte() { return quint8(m_bytes[m_at++]); }
    quint16 little16()
    {
        const quint16 value = qFromLittleEndian<quint16>(m_bytes.constData() + m_at);
        m_at += 2;
        return value;
    }
    void skip(qint64 count) { m_at += count; }
    const char *here() const { return m_bytes.constData() + m_at; }

    // A colour table of 2^(size+1) entries; entries past it are black.
    bool colourTable(int sizeBits, std::array<QRgb, 256> &table)
    {
        const int entries = 1 << (sizeBits + 1);
        if (!has(3 * entries))
            return false;
        table.fill(qRgb(0, 0, 0));
        for (int i = 0; i < entries; ++i) {
            const int at = 3 * i;
            table[size_t(i)] = qRgb(quint8(here()[at]), quint8(here()[at + 1]), quint8(here()[at + 2]));
        }
        skip(3 * entries);
        return true;
    }

    // A chain of data sub-blocks, appended to data when given.
    bool subBlocks(QByteArray *data)
    {
        for (;;) {
            if (!has(1))
                return false;
            const int length = byte();
            if (length == 0)
                return true;
            if (!has(length))
                return false;
            if (data)
                data->append(here(), length);
            skip(length);
        }
    }

private:
    const QByteArray &m_bytes;
    qint64 m_at = 6 + 7; // past the signature and the logical screen descriptor
};

// Where the frame's pixels go, row by row, in the interlaced order if the
// frame is stored so.
class FramePlacement {
public:
    FramePlacement(QImage &canvas, int left, int top, int width, int height, bool interlaced,
                   const std::array<QRgb, 256> &colours, int transparent)
        : m_canvas(canvas), m_left(left), m_top(top), m_width(width), m_height(height), m_interlaced(interlaced),
          m_colours(colours), m_transparent(transparent)
    {
    }

    qint64 total() const { return qint64(m_width) * m_height; }
    qint64 placed() const { return m_placed; }
    bool complete() const { return m_placed >= total(); }

    void place(quint8 index)
    {
        if (complete())
            return;
        const qint64 x = m_left + m_x, y = m_top + qint64(m_row);
        // Transparent pixels, and any part of the frame off the canvas, leave the white canvas as it is.
        if (index != m_transparent && x < m_canvas.width() && y < m_canvas.height())
            reinterpret_cast<QRgb *>(m_canvas.scanLine(int(y)))[x] = m_colours[index];
        ++m_placed;
        if (++m_x == m_width) {
            m_x = 0;
            nextRow();
        }
    }

private:
    void nextRow()
    {
        if (!m_interlaced) {
            ++m_row;
            return;
        }
        // Four passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        m_row += kStep[m_pass];
        while (m_row >= m_height && m_pass < 3) {
            ++m_pass;
            m_row = kStart[m_pass];
        }
    }

    QImage &m_canvas;
    const int m_left, m_top, m_width, m_height;
    const bool m_interlaced;
    const std::array<QRgb, 256> &m_colours;
    const int m_transparent;
    int m_x = 0;
    int m_row = 0;
    int m_pass = 0;
    qint64 m_placed = 0;
};

// LZW-decodes the frame's data into the placement, until the frame is full,
// the data's end code, or a code that cannot be in the data.
void decodeLzw(const QByteArray &data, int minimumCodeSize, FramePlacement &frame)
{
    constexpr int kTableSize = 4096;
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    std::vector<quint16> prefix(kTableSize, 0);
    std::vector<quint8> suffix(kTableSize, 0);
    std::vector<quint8> stack(kTableSize + 1, 0);
    for (int code = 0; code < clear; ++code)
        suffix[size_t(code)] = quint8(code);

    int codeSize = minimumCodeSize + 1, next = clear + 2, previous = -1;
    quint8 previousFirst = 0;
    quint32 bits = 0;
    int bitCount = 0;
    // After every code, the first one's included: codes widen once the
    // next free one needs another bit. (With a minimum code size of 1 that is
    // right after the first code.)
    auto widenCodes = [&] {
        if (next >= (1 << codeSize) && codeSize < 12)
            ++codeSize;
    };
    for (const char byte : data) {
        bits |= quint32(quint8(byte)) << bitCount;
        bitCount += 8;
        while (bitCount >= codeSize) {
            const int code = int(bits & ((1u << codeSize) - 1));
            bits >>= codeSize;
            bitCount -= codeSize;
            if (code == clear) {
                codeSize = minimumCodeSize + 1;
                next = clear + 2;
                previous = -1;
                continue;
            }
            if (code == end || frame.complete())
                return;
            if (previous < 0) {
                if (code > clear)
                    return; // a string before any was defined
                frame.place(quint8(code));
                previous = code;
                previousFirst = quint8(code);
                widenCodes();
                continue;
            }
            if (code > next || (code == next && next >= kTableSize))
                return;
            int depth = 0, current = code;
            if (code == next) { // the previous string and its own first pixel
                stack[size_t(depth++)] = previousFirst;
                current = previous;
            }
            while (current >= clear) {
                stack[size_t(depth++)] = suffix[size_t(current)];
                current = prefix[size_t(current)];
            }
            stack[size_t(depth++)] = quint8(current);
            const quint8 first = quint8(current);
            while (depth > 0)
                frame.place(stack[size_t(--depth)]);
            if (next < kTableSize) {
                prefix[size_t(next)] = quint16(previous);
                suffix[size_t(next)] = first;
                ++next;
            }
            widenCodes();
            previous = code;
            previousFirst = first;
        }
    }
}

} // namespace

DecodedPicture decodeGif(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refusal(path, QStringLiteral("the file cannot be opened (%1)").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();

    const picture::GifScreen screen = picture::readGifScreen(bytes);
    if (!screen.problem.isEmpty())
        return refusal(path, screen.problem);
    if (!fitsInMemory(screen.width, screen.height))
        return refusal(path, tooLargeForMemory(screen.width, screen.height));
    // Before decoding, so that a cut-off or forged file costs no memory.
    if (const QString missing = missingData(path, "gif"); !missing.isEmpty())
        return refusal(path, missing);

    GifBytes reader(bytes);
    std::array<QRgb, 256> global{};
    global.fill(qRgb(0, 0, 0));
    const quint8 screenFlags = quint8(bytes[10]);
    const bool hasGlobalTable = screenFlags & 0x80;
    if (hasGlobalTable && !reader.colourTable(screenFlags & 0x07, global))
        return refusal(path, kCutOff);

    int transparent = -1;
    for (;;) {
        if (reader.atEnd())
            return refusal(path, kCutOff);
        const quint8 introducer = reader.byte();
        if (introducer == 0x21) { // extension: label, then sub-blocks
            if (!reader.has(1))
                return refusal(path, kCutOff);
            const quint8 label = reader.byte();
            // The graphic control extension before the frame names its transparent colour.
            if (label == 0xf9 && reader.has(5) && quint8(reader.here()[0]) >= 4)
                transparent = (quint8(reader.here()[1]) & 0x01) ? quint8(reader.here()[4]) : -1;
            if (!reader.subBlocks(nullptr))
                return refusal(path, kCutOff);
            continue;
        }
        if (introducer == 0x3b)
            return refusal(path, QStringLiteral("it holds no picture"));
        if (introducer != 0x2c)
            return refusal(path, kDamaged);

        // The first frame; any later ones are the animation's and are left out.
        if (!reader.has(9))
            return refusal(path, kCutOff);
        const int left = reader.little16(), top = reader.little16();
        const int width = reader.little16(), height = reader.little16();
        const quint8 flags = reader.byte();
        // The frame's pixels are walked even where they fall off the screen.
        if (!fitsInMemory(width, height))
            return refusal(path, tooLargeForMemory(width, height));
        std::array<QRgb, 256> local{};
        const bool hasLocalTable = flags & 0x80;
        if (hasLocalTable && !reader.colourTable(flags & 0x07, local))
            return refusal(path, kCutOff);
        if (!hasGlobalTable && !hasLocalTable)
            return refusal(path, QStringLiteral("it has no colour table"));
        if (!reader.has(1))
            return refusal(path, kCutOff);
        const int minimumCodeSize = reader.byte();
        if (minimumCodeSize < 1 || minimumCodeSize > 11)
            return refusal(path, kDamaged);
        QByteArray data;
        if (!reader.subBlocks(&data))
            return refusal(path, kCutOff);

        QImage canvas(screen.width, screen.height, QImage::Format_RGB32);
        if (canvas.isNull())
            return refusal(path, tooLargeForMemory(screen.width, screen.height));
        // Deliberate: white, not the GIF's background colour, wherever the
        // frame leaves the screen uncovered or is transparent, as a viewer
        // shows it on a page.
        canvas.fill(Qt::white);
        FramePlacement frame(canvas, left, top, width, height, flags & 0x40, hasLocalTable ? local : global,
                             transparent);
        decodeLzw(data, minimumCodeSize, frame);
        if (!frame.complete()) {
            return refusal(path, QStringLiteral("the picture's data ends after %1 of its %2 pixels")
                                     .arg(frame.placed())
                                     .arg(frame.total()));
        }
        return {canvas, QString()};
    }
}

} // namespace imaging
