#pragma once
// The headers of BMP and GIF files, read the same way by the picture loader
// (which only wants the size) and by the imaging component (which decodes the
// pixels), so that both agree on every file.

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QString>
#include <QtGlobal>

namespace picture {

// How many leading bytes of a file the readers below need at most: the file
// header, the largest info header, the bit masks and a full colour table.
inline constexpr int kHeaderBytes = 14 + 124 + 16 + 256 * 4;

enum class HeaderKind { Other, Bmp, Gif };

// A BMP starts with "BM"; a device-independent bitmap (a BMP without the
// 14-byte file header, as the clipboard keeps it) is taken as one only when
// the file is named .dib and starts with an info header of a known size.
HeaderKind headerKind(const QByteArray &start, const QString &fileName);

struct BmpHeader {
    enum class Coding { Plain, BitFields, Rle8, Rle4 };

    QString problem;           // empty when usable; else why not, as part of a sentence
    bool withFileHeader = true; // false for a .dib
    quint32 infoSize = 0;
    qint32 width = 0;
    qint32 height = 0;         // always positive
    bool topDown = false;      // rows stored from the top (a negative height in the header)
    int bitsPerPixel = 0;
    Coding coding = Coding::Plain;
    quint32 masks[4] = {};     // red, green, blue, alpha; only for BitFields
    // For 8 bits a pixel or fewer: the entries the file stores, at most
    // 2^bits and at least one. A pixel naming an entry past them is damage.
    QList<QRgb> palette;
    qint64 pixelOffset = 0;    // where the pixel data starts, from the start of the file
};

// Reads everything up to the pixel data from the file's first bytes (at
// least kHeaderBytes of them, or the whole file if shorter) of a file that
// headerKind() takes for a BMP; a file starting with "BM" has the file header.
BmpHeader readBmpHeader(const QByteArray &start);

struct GifScreen {
    QString problem; // empty when usable
    int width = 0;   // the logical screen the frames are drawn on
    int height = 0;
};

GifScreen readGifScreen(const QByteArray &start);

} // namespace picture
