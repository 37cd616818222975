#pragma once
// A GIF's structure, and how many pixels its compressed data yields, checked
// before any pixel memory is taken, to tell a complete picture from a cut-off
// or forged one. (The BMP reader checks its own data.)

#include <QByteArray>
#include <QString>

namespace imaging {

// Empty when the file holds all the data its header announces for the first
// picture; otherwise what is missing, as part of a sentence. Formats other
// than GIF pass.
QString missingData(const QString &path, const QByteArray &format);

} // namespace imaging
