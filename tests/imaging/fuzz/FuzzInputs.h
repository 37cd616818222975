#pragma once
// The fuzz run's inputs: a fixed set of small valid pictures and fixed,
// seeded mutations of them, the same on every machine and every run.

#include <QByteArray>
#include <QList>
#include <QString>

namespace fuzz {

struct Seed {
    QString name; // with the extension the picture's kind has
    QByteArray bytes;
};

// JPEG (baseline, progressive, EXIF-turned, CMYK), GIF, BMP (24-bit, 8-bit,
// and run-length 8- and 4-bit with skips), PNG (alpha, palette with eXIf,
// 16-bit, animated), WebP, TIFF (strips, 16-bit tiles of two pages, palette,
// CMYK) and HEIC pictures of a few dozen pixels.
QList<Seed> seeds();

struct Mutation {
    QByteArray bytes;
    QString description; // what was done, e.g. "3 bits flipped"
};

// Mutation number `index` of seeds[seedIndex]: bit flips, header bytes set to
// extreme values, a truncation, a splice with another seed, or a range
// repeated or cut out. The kind cycles with index; the details come from a
// generator seeded with both numbers.
Mutation mutate(const QList<Seed> &seeds, int seedIndex, int index);

// A 16-colour or 256-colour run-length BMP of width x height pixels whose data
// uses every escape: runs, absolute runs, end of line, a skip and end of picture.
QByteArray runLengthBmp(int bitsPerPixel, int width, int height);

} // namespace fuzz
