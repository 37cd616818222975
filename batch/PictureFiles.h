#pragma once
// The pictures of a folder as the window's file list shows them, in the same
// order; the batch and the command line take folders through here.

#include <QByteArrayView>
#include <QLatin1String>
#include <QStringView>
#include <QStringList>

namespace batch {

// The files listed, matched regardless of case.
inline constexpr QLatin1String PicturePattern{"*.jpg;*.jpeg;*.gif;*.bmp"};

// The kinds a folder gives `skalvo convert` besides those of the file list:
// photos from phones (HEIC, HEIF, AVIF), screenshots (PNG), pictures from
// the web (WebP) and from scanners (TIFF), matched regardless of case. The
// window's list keeps PicturePattern alone.
inline constexpr QLatin1StringView kNewerPictureExtensions[] = {
    QLatin1StringView(".heic"), QLatin1StringView(".heif"), QLatin1StringView(".hif"), QLatin1StringView(".avif"),
    QLatin1StringView(".png"),  QLatin1StringView(".webp"), QLatin1StringView(".tif"), QLatin1StringView(".tiff")};

// The extension of kNewerPictureExtensions that name ends in, with its dot;
// empty when none (or when nothing precedes it). Bytes or text alike.
QLatin1StringView newerPictureExtension(QByteArrayView name);
QLatin1StringView newerPictureExtension(QStringView name);

// The names of the regular files in folder (links followed) that match
// PicturePattern, sorted as the user reads them. A name that is not valid
// UTF-8 is listed as decoded, its stray bytes shown as replacement
// characters, so that the file is at least seen.
QStringList pictureFileNames(const QString &folder);

// The names of the folders in folder (links followed), as the folder list
// shows them.
QStringList subfolderNames(const QString &folder);

} // namespace batch
