#pragma once
// A JPEG that fits a number of bytes: the highest quality, at most the one
// asked, whose whole file (metadata included) is no larger than the limit.
//
// The search encodes the scaled picture held in memory, never the source
// again: the quality asked first (most pictures fit it), then a halving
// search down to the floor, at most eight encodes in all. Only when even the
// floor does not fit is the picture made smaller, in steps, each one decoded
// and scaled anew from the source (a smaller picture scaled from the
// previous step would be blurred twice), until it fits at or above the floor.

#include "JpegWriter.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace imaging {

// Below this quality a photograph shows its blocks; a smaller picture is
// the better answer to a tight limit.
inline constexpr int kFloorQuality = 30;
// The steps of making the picture smaller at most; each takes about a fifth
// off at least, so a limit that eight steps do not reach is far too tight.
inline constexpr int kMostShrinkSteps = 8;

// The picture at another size, decoded from the source again; a null image
// with error set when that fails.
struct Rescaled {
    QImage image;
    QString error;
};

struct FitRequest {
    qint64 maxBytes = 0;
    int highestQuality = 70;
    // The metadata written for an output of this size (EXIF and XMP carry it).
    std::function<JpegMetadata(const QSize &)> metadataFor;
    // The source decoded again and scaled to a smaller size.
    std::function<Rescaled(const QSize &)> rescale;
};

struct Fitted {
    QByteArray bytes; // the file to write; empty with error set when nothing fits
    QSize size;
    int quality = 0;
    int encodes = 0; // of pictures of the scaled sizes, for the tests and the benchmark
    QString error;   // part of a sentence ("its metadata alone takes ..."), or a rescale's sentence
    bool errorIsSentence = false;
};

// scaled: the picture at the size asked, upright and opaque.
Fitted fitToBytes(const QImage &scaled, const FitRequest &request);

// "500 KB" style: bytes in the largest unit of 1,024 that keeps a whole
// number, so the text shows the limit exactly as given.
QString byteCountText(qint64 bytes);

} // namespace imaging
