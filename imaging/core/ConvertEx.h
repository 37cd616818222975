#pragma once
// The one operation of the imaging component: read a picture, scale it to an
// exact size and write it as a JPEG.

#include <QSize>
#include <QString>
#include <QtGlobal>

namespace imaging {

class MemoryBudget;

// Which of the source's metadata the written JPEG keeps. All: EXIF (less the
// maker's notes and the thumbnail), XMP with its extension, the colour
// profile, IPTC and comments. WithoutLocation: the same less the GPS entries
// of EXIF and XMP (and the XMP extension, which cannot be looked into).
// ColourProfileOnly: the colour profile alone, so colours stay right.
enum class MetadataKept { All, WithoutLocation, ColourProfileOnly };

// Writes source, turned upright and scaled to exactly width x height pixels,
// as a JPEG of the given quality (0-100) at destination. reserved has no
// effect. Returns the empty text on success, else one readable sentence
// naming the file and what went wrong. The destination appears only
// complete: an existing file there is replaced only once the new one is
// whole, and on failure no file is left behind. The source is never touched.
// Safe to call from several threads at once; the calls that share a budget
// hold, from decode to encode, at most about its capacity at once (see
// Limits.h). The overload without one shares a budget with every other such
// call. kept chooses the metadata the result keeps. The source is opened
// once, as a regular file, and read only through that descriptor; the
// destination's name is written as it stands: a regular file or a link there
// is replaced (a link is never followed), anything else there is refused and
// left as it is. The result gets the source's permission bits less the
// process's umask, whether it is new or replaces a file.
QString convertEx(const QString &source, const QString &destination, qint32 width, qint32 height, bool reserved,
                  qint16 quality);
QString convertEx(const QString &source, const QString &destination, qint32 width, qint32 height, bool reserved,
                  qint16 quality, MemoryBudget &budget, MetadataKept kept = MetadataKept::All);

// What convertEx would answer for the same arguments, without decoding the
// pixels or writing anything: "" when it would go on to decode the picture,
// else the very sentence of its refusal. It makes every check convertEx makes
// before decoding (sizes, quality, the source, the destination, the
// picture's header and what converting it would take in memory) and waits
// for nothing: it reserves nothing in budget, which is only read for its
// capacity. The metadata choice does not change the answer.
QString checkEx(const QString &source, const QString &destination, qint32 width, qint32 height, bool reserved,
                qint16 quality);
QString checkEx(const QString &source, const QString &destination, qint32 width, qint32 height, bool reserved,
                qint16 quality, MemoryBudget &budget);

// One conversion with every choice the component offers.
struct Conversion {
    QString source;
    QString destination;
    QSize size;          // the size asked; with maxBytes, the largest the result may have
    qint16 quality = 70; // with maxBytes, the highest the result may have
    // With a value above 0 the written file, metadata included, takes at
    // most this many bytes: the highest quality from kFloorQuality
    // (FitToBytes.h) up to quality that fits, else a smaller picture at
    // kFloorQuality or above; nothing is written when even that fails.
    qint64 maxBytes = 0;
    MetadataKept kept = MetadataKept::All;
    // The result gets the source's access and modification times, as cp -p gives them.
    bool keepTimes = false;
};

// What was written: error empty on success (else the sentence convertEx
// would answer), the size, quality and number of bytes chosen.
struct Written {
    QString error;
    QSize size;
    int quality = 0;
    qint64 bytes = 0;
    // Written, but something of the source was left out that was not asked
    // to be: a short clause ("its XMP packet cannot be read, so it is left
    // out"); empty when nothing was.
    QString note = QString();
};

// The note of a picture whose XMP packet cannot be read as XMP.
QString unreadableXmpNote();

// convertEx with every choice; convertEx is this with maxBytes 0 and keepTimes false.
Written convertPicture(const Conversion &conversion, MemoryBudget &budget);

} // namespace imaging
