#pragma once
// The one operation of the imaging component: read a picture, scale it to an
// exact size and write it as a JPEG.

#include <QString>
#include <QtGlobal>

namespace imaging {

class MemoryBudget;

// Writes source, turned upright and scaled to exactly width x height pixels,
// as a JPEG of the given quality (0-100) at destination. reserved has no
// effect. Returns the empty text on success, else one readable sentence
// naming the file and what went wrong. The destination appears only
// complete: an existing file there is replaced only once the new one is
// whole, and on failure no file is left behind. The source is never touched.
// Safe to call from several threads at once; the decodes of calls that share
// a budget hold at most about its capacity at once (see MemoryBudget). The
// overload without one shares a budget with every other such call.
QString convertEx(const QString &source, const QString &destination, qint32 width, qint32 height, bool reserved,
                  qint16 quality);
QString convertEx(const QString &source, const QString &destination, qint32 width, qint32 height, bool reserved,
                  qint16 quality, MemoryBudget &budget);

} // namespace imaging
