/*
 * Writes images in three file formats, GIF89a, uncompressed 4-bit BMP and 32-bit ICO, by
 * assembling each file's bytes in memory and saving them in one go. putU16 and putU32 write all
 * header fields little-endian. The GIF path flattens the pixel indices, compresses them with
 * lzwEncode through CodeStream and splits the result into sub-blocks. Each writer returns false
 * when the image does not suit its format or the save fails.
 */
#include "ImageWriters.h"

#include <QByteArray>
#include <QSaveFile>

#include <unordered_map>

namespace artwork {
namespace {

// Writes the low 16 bits, low byte first; higher bits are dropped.
void putU16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void putU32(QByteArray &out, quint32 value)
{
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

// QSaveFile writes to a temporary file and replaces the target only on commit(). An early return
// leaves the target as it was, because the uncommitted file is discarded.
bool saveBytes(const QByteArray &bytes, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

// Packs variable-width codes least significant bit first, as GIF wants them.
class CodeStream {
public:
    // New bits are placed above the ones still pending, and each full byte is written out at once.
    // For example, two 3-bit codes leave 6 bits pending, and a third writes one byte and keeps 1
    // bit. Fewer than 8 bits stay pending between calls, and widths are at most 12, so the total
    // fits in 32 bits.
    void put(int code, int width)
    {
        m_buffer |= quint32(code) << m_bitCount;
        m_bitCount += width;
        while (m_bitCount >= 8) {
            m_bytes.append(char(m_buffer & 0xFF));
            m_buffer >>= 8;
            m_bitCount -= 8;
        }
    }

    // The last partial byte is padded with zero bits above the codes.
    QByteArray finish()
    {
        if (m_bitCount > 0)
            m_bytes.append(char(m_buffer & 0xFF));
        m_buffer = 0;
        m_bitCount = 0;
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_buffer = 0;
    int m_bitCount = 0;
};

// Variable-width LZW as the GIF decoder expects it: the code width grows one code later on the
// encoder's side than the table grows, and a full table (4096 codes) is restarted with a clear code.
QByteArray lzwEncode(const QList<uchar> &pixels, int minCodeSize)
{
    // With a minimum code size of 2, the clear code is 4, the end code 5 and the first new string
    // gets 6.
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    constexpr int maxCode = 4095;

    CodeStream stream;
    // Keys join a prefix code (at most 4095) with the next pixel byte, so each known string plus
    // one pixel maps to a unique 32-bit key.
    std::unordered_map<quint32, int> table;
    int codeSize = minCodeSize + 1;
    int lastAssigned = endCode;

    auto restart = [&] {
        table.clear();
        codeSize = minCodeSize + 1;
        lastAssigned = endCode;
    };

    stream.put(clearCode, codeSize);
    if (pixels.isEmpty()) {
        stream.put(endCode, codeSize);
        return stream.finish();
    }

    // prefix always holds the code for the longest string already in the table that matches the
    // pixels read so far.
    int prefix = pixels.front();
    for (qsizetype i = 1; i < pixels.size(); ++i) {
        const int next = pixels[i];
        const quint32 key = (quint32(prefix) << 8) | quint32(next);
        if (auto found = table.find(key); found != table.end()) {
            prefix = found->second;
            continue;
        }
        stream.put(prefix, codeSize);
        table.emplace(key, ++lastAssigned);
        // Widens once the newest code no longer fits: with 3-bit codes, assigning code 8 makes the
        // following codes 4 bits wide.
        if (lastAssigned >= (1 << codeSize) && codeSize < 12)
            ++codeSize;
        // The clear code is written at the current width, 12 bits, before the table and width go
        // back to their starting values.
        if (lastAssigned == maxCode) {
            stream.put(clearCode, codeSize);
            restart();
        }
        prefix = next;
    }
    // Flushes the string still pending, which is never empty, because prefix always holds at least
    // one pixel.
    stream.put(prefix, codeSize);
    // The decoder adds one more table entry on reading that last code and may widen before the end code.
    if (lastAssigned + 1 >= (1 << codeSize) && codeSize < 12)
        ++codeSize;
    stream.put(endCode, codeSize);
    return stream.finish();
}

// Each sub-block is a length byte of at most 255 followed by that many bytes; a zero length ends
// the data, so empty input gives a single 0.
void appendSubBlocks(QByteArray &out, const QByteArray &data)
{
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray chunk = data.mid(at, 255);
        out.append(char(chunk.size()));
        out.append(chunk);
    }
    out.append(char(0));
}

// The smallest bit count, at least 1, whose power of two covers count: 2 gives 1, 3 gives 2, 16
// gives 4, 256 gives 8.
int bitsForColours(int count)
{
    int bits = 1;
    while ((1 << bits) < count)
        ++bits;
    return bits;
}

} // namespace

bool writeGif(const QImage &image, const QString &path, int transparentIndex)
{
    // Only 8-bit indexed images are accepted, because each pixel byte is written out as a palette
    // index.
    if (image.format() != QImage::Format_Indexed8 || image.isNull())
        return false;
    const QList<QRgb> colours = image.colorTable();
    // A negative transparentIndex means no transparency; an index beyond the colour table is
    // rejected.
    if (colours.isEmpty() || colours.size() > 256 || transparentIndex >= colours.size())
        return false;

    const int bits = bitsForColours(int(colours.size()));
    QByteArray out("GIF89a");
    putU16(out, image.width());
    putU16(out, image.height());
    // The high bit announces the global table; colour resolution and table size both hold bits -
    // 1. For example, 16 colours give 0x80 | 0x30 | 0x03 = 0xB3.
    out.append(char(0x80 | ((bits - 1) << 4) | (bits - 1))); // global colour table of 2^bits entries
    out.append(char(0));                                      // background colour index
    out.append(char(0));                                      // no aspect ratio
    // The table must hold exactly 2^bits entries, so unused entries are filled with black.
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb rgb = i < colours.size() ? colours[i] : qRgb(0, 0, 0);
        out.append(char(qRed(rgb)));
        out.append(char(qGreen(rgb)));
        out.append(char(qBlue(rgb)));
    }

    if (transparentIndex >= 0) {
        // Graphic control extension: introducer, label and block size 4, then flags, a zero delay,
        // the transparent index and the block terminator.
        out.append("\x21\xF9\x04", 3);
        out.append(char(0x01)); // transparent colour given, no disposal
        putU16(out, 0);
        out.append(char(transparentIndex));
        out.append(char(0));
    }

    // One image descriptor covering the whole canvas from its top-left corner.
    out.append(char(0x2C));
    putU16(out, 0);
    putU16(out, 0);
    putU16(out, image.width());
    putU16(out, image.height());
    out.append(char(0)); // no local colour table, not interlaced

    QList<uchar> pixels;
    pixels.reserve(qsizetype(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // A pixel that points past the colour table fails the whole write.
            if (line[x] >= colours.size())
                return false;
            pixels.append(line[x]);
        }
    }
    // GIF requires a minimum code size of at least 2, so two-colour images still start with 3-bit
    // codes.
    const int minCodeSize = qMax(2, bits);
    out.append(char(minCodeSize));
    appendSubBlocks(out, lzwEncode(pixels, minCodeSize));
    // Trailer byte that ends the GIF file.
    out.append(char(0x3B));
    return saveBytes(out, path);
}

bool writeBmp4(const QImage &image, const QString &path)
{
    if (image.format() != QImage::Format_Indexed8 || image.isNull() || image.colorCount() > 16)
        return false;

    // Four bits per pixel, each row padded to a multiple of 4 bytes: a width of 16 gives 8 bytes,
    // and so does a width of 9.
    const int rowBytes = ((image.width() * 4 + 31) / 32) * 4;
    // A 14-byte file header, a 40-byte info header and 16 palette entries of 4 bytes each make 118
    // bytes before the pixels.
    const quint32 headerSize = 14 + 40 + 16 * 4;
    const quint32 pixelBytes = quint32(rowBytes) * quint32(image.height());

    QByteArray out("BM");
    putU32(out, headerSize + pixelBytes);
    putU32(out, 0);
    putU32(out, headerSize);
    putU32(out, 40);
    putU32(out, image.width());
    putU32(out, image.height()); // positive height: rows are stored bottom-up
    putU16(out, 1);
    putU16(out, 4);
    putU32(out, 0); // no compression
    putU32(out, pixelBytes);
    putU32(out, 2835); // 72 dpi
    putU32(out, 2835);
    // The palette is declared to have 16 entries, and 0 marks all colours as important.
    putU32(out, 16);
    putU32(out, 0);
    // Palette entries are blue, green, red and a zero byte; slots beyond the image's own colours
    // are black.
    for (int i = 0; i < 16; ++i) {
        const QRgb rgb = i < image.colorCount() ? image.color(i) : qRgb(0, 0, 0);
        out.append(char(qBlue(rgb)));
        out.append(char(qGreen(rgb)));
        out.append(char(qRed(rgb)));
        out.append(char(0));
    }
    for (int y = image.height() - 1; y >= 0; --y) {
        QByteArray row(rowBytes, char(0));
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] > 15)
                return false;
            // Two pixels share a byte, the even-indexed one in the high nibble: pixels 0 and 1
            // with indexes 3 and 5 give 0x35.
            row[x / 2] = char(uchar(row[x / 2]) | (x % 2 == 0 ? line[x] << 4 : line[x]));
        }
        out.append(row);
    }
    return saveBytes(out, path);
}

// Every image becomes a 32-bit BMP body without a file header, followed by a 1-bit mask. A 6-byte
// header and one 16-byte directory entry per image come before all the bodies.
bool writeIco(const QList<QImage> &images, const QString &path)
{
    if (images.isEmpty())
        return false;

    QList<QByteArray> bodies;
    for (const QImage &source : images) {
        if (source.isNull() || source.width() > 256 || source.height() > 256)
            return false;
        // Converting to non-premultiplied ARGB32 lets the pixels be stored as they are, with the
        // alpha channel kept.
        const QImage image = source.convertToFormat(QImage::Format_ARGB32);
        const int maskRowBytes = ((image.width() + 31) / 32) * 4;

        QByteArray body;
        putU32(body, 40);
        putU32(body, image.width());
        putU32(body, image.height() * 2); // colour rows followed by the mask rows
        putU16(body, 1);
        putU16(body, 32);
        putU32(body, 0);
        // Size of the colour data plus the mask: a 16 × 16 image gives 1024 + 4 × 16 = 1088 bytes.
        putU32(body, image.width() * image.height() * 4 + maskRowBytes * image.height());
        putU32(body, 0);
        putU32(body, 0);
        putU32(body, 0);
        putU32(body, 0);
        for (int y = image.height() - 1; y >= 0; --y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                putU32(body, line[x]); // ARGB32 in little-endian order is B, G, R, A
        }
        for (int y = image.height() - 1; y >= 0; --y) {
            QByteArray row(maskRowBytes, char(0));
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Fully transparent pixels set their mask bit, most significant bit first, so
                // pixel 9 sets 0x40 in the second byte.
                if (qAlpha(line[x]) == 0)
                    row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
            }
            body.append(row);
        }
        bodies.append(body);
    }

    QByteArray out;
    putU16(out, 0);
    putU16(out, 1); // icon, not cursor
    putU16(out, quint32(images.size()));
    // The first body starts after the header and the directory: two images give 6 + 32 = 38.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        // A size of 256 does not fit the one-byte field and is written as 0.
        out.append(char(images[i].width() == 256 ? 0 : images[i].width()));
        out.append(char(images[i].height() == 256 ? 0 : images[i].height()));
        out.append(char(0)); // more than 256 colours
        out.append(char(0));
        putU16(out, 1);
        putU16(out, 32);
        putU32(out, quint32(bodies[i].size()));
        putU32(out, offset);
        offset += quint32(bodies[i].size());
    }
    for (const QByteArray &body : bodies)
        out.append(body);
    return saveBytes(out, path);
}

} // namespace artwork
