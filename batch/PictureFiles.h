#pragma once
// The pictures of a folder as the window's file list shows them, in the same
// order; the batch and the command line take folders through here.

#include "Path.h"

#include <QByteArrayView>
#include <QByteArray>
#include <QLatin1String>
#include <QStringView>
#include <QStringList>

#include <sys/types.h>

#include <vector>

namespace batch {

// One entry of a folder, as the folder lister reads it: the name's bytes and
// what the entry leads to, links followed.
struct FolderEntry {
    enum class Kind { File, Folder, Other }; // Other: a FIFO, device, socket, or a link leading nowhere
    filepath::Path name; // as the file system has it
    Kind kind = Kind::Other;
    bool isLink = false;
    uid_t linkOwner = 0; // with isLink
    uid_t owner = 0;     // of what the entry leads to
    dev_t device = 0;    // of what the entry leads to
    ino_t inode = 0;
};

// Every entry of the open folder but "." and "..", read once by its bytes, in
// the order the lists show them: as a person reads them regardless of case,
// then by bytes. The one lister of the window's file list and the command line.
std::vector<FolderEntry> listFolder(int folder);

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
// empty when none (or when nothing precedes it).
QLatin1StringView newerPictureExtension(QByteArrayView name);

// The regular files in folder (links followed) that match PicturePattern,
// sorted as the user reads them, each by its bytes, so the batch opens it by
// them whatever they are (Path::shown() shows it).
std::vector<FolderEntry> pictureFiles(const filepath::Path &folder);

// Whether the file name (its bytes) matches one of the ";"-separated "*.ext"
// kinds of pattern, regardless of case.
bool matchesPattern(const QByteArray &name, QLatin1String pattern);

// The names of the folders in folder (links followed), as the folder list
// shows them.
QStringList subfolderNames(const QString &folder);

} // namespace batch
