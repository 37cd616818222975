#include "DestinationCheck.h"

#include "SourceFile.h"
#include "WholeFile.h"

#include <QDir>
#include "FilePath.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

bool isReplaceable(mode_t entryMode)
{
    return S_ISREG(entryMode) || S_ISLNK(entryMode);
}

QString notReplacedReason(mode_t entryMode)
{
    if (S_ISDIR(entryMode))
        return QStringLiteral("it is a folder");
    QString kind = QStringLiteral("something other than a file");
    if (S_ISFIFO(entryMode))
        kind = QStringLiteral("a named pipe");
    else if (S_ISCHR(entryMode) || S_ISBLK(entryMode))
        kind = QStringLiteral("a device");
    else if (S_ISSOCK(entryMode))
        kind = QStringLiteral("a socket");
    return QStringLiteral("it is %1, not a file, and only a file or a link is replaced").arg(kind);
}

QString checkDestination(const QString &source, const picture::SourceFile &file, const QString &destination)
{
    if (destination.isEmpty())
        return QStringLiteral("The picture \"%1\" cannot be converted: no destination file was given.").arg(source);

    const QByteArray native = filepath::nativeBytes(destination);
    struct stat entry {};
    const bool exists = ::lstat(native.constData(), &entry) == 0;
    if (!exists && errno == ENAMETOOLONG)
        return QStringLiteral("\"%1\" cannot be written: %2.").arg(destination, nameTooLong());
    // The same file under any name, compared with the file that is open: a
    // destination that does not exist yet cannot be the source.
    struct stat reached {};
    if (file.error().isEmpty() && ::stat(native.constData(), &reached) == 0
        && reached.st_dev == file.status().st_dev && reached.st_ino == file.status().st_ino) {
        return QStringLiteral("The picture \"%1\" cannot be converted: the destination \"%2\" is the picture itself, "
                              "which would be destroyed.")
            .arg(source, destination);
    }
    // Looked at without following a link: the entry itself is what would be
    // replaced. The write looks again right before it replaces anything.
    if (exists && !isReplaceable(entry.st_mode))
        return QStringLiteral("\"%1\" cannot be written: %2.").arg(destination, notReplacedReason(entry.st_mode));
    const QFileInfo folder(QFileInfo(destination).absolutePath());
    if (!folder.isDir())
        return QStringLiteral("\"%1\" cannot be written: the folder \"%2\" does not exist.")
            .arg(destination, QDir::toNativeSeparators(folder.filePath()));
    // With the rights this process has (a read-only file system counts too).
    // A source that cannot be opened is told first: its reason is the one
    // that matters then, and the one the decode gives.
    if (file.error().isEmpty()
        && ::faccessat(AT_FDCWD, QFile::encodeName(folder.filePath()).constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        return QStringLiteral("\"%1\" cannot be written: the folder \"%2\" cannot be written to (%3).")
            .arg(destination, QDir::toNativeSeparators(folder.filePath()), picture::systemErrorText(errno));
    }
    return QString();
}

} // namespace imaging
