#pragma once
// The pictures of a folder as the window's file list shows them, in the same
// order; the batch and the command line take folders through here.

#include <QLatin1String>
#include <QStringList>

namespace batch {

// The files listed, matched regardless of case.
inline constexpr QLatin1String PicturePattern{"*.jpg;*.jpeg;*.gif;*.bmp"};

// The names of the regular files in folder (links followed) that match
// PicturePattern, sorted as the user reads them. A name that is not valid
// UTF-8 keeps its bytes (filepath::fromNative), so the batch opens it by
// them; filepath::shownName shows it.
QStringList pictureFileNames(const QString &folder);

// Whether the file name (its bytes) matches one of the ";"-separated "*.ext"
// kinds of pattern, regardless of case.
bool matchesPattern(const QByteArray &name, QLatin1String pattern);

// The names of the folders in folder (links followed), as the folder list
// shows them.
QStringList subfolderNames(const QString &folder);

} // namespace batch
