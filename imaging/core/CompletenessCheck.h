#pragma once
// Qt's GIF and BMP readers report a file cut off in the middle of its pixels
// as read, with the missing part left blank. These checks look at the file's
// structure, and at how many pixels a GIF's compressed data yields, to tell a
// complete picture from a cut-off or forged one.

#include <QByteArray>
#include <QString>

namespace imaging {

// Empty when the file holds all the data its header announces for the first
// picture; otherwise what is missing, as part of a sentence. Formats other
// than GIF and BMP pass.
QString missingData(const QString &path, const QByteArray &format);

} // namespace imaging
