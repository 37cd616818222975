#pragma once
// Writing a file so that it appears only whole: the bytes go to a temporary
// file beside the destination with every write checked, its size is checked
// and it is flushed to the disk before it is renamed over the destination.
// On any failure the temporary file is removed and the destination is left
// as it was.

#include <QByteArray>
#include <QString>

namespace imaging {

// Empty on success, else why the file could not be written, as part of a
// sentence: "the disk is full" when the file system (or a size limit) has
// no room for it.
QString writeWholeFile(const QString &destination, const QByteArray &bytes);

} // namespace imaging
