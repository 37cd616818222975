#include "DestinationCheck.h"

#include "SourceFile.h"
#include "WholeFile.h"

#include <QDir>
#include "FilePath.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace imaging {

QString checkDestination(const QString &source, const picture::SourceFile &file, const QString &destination)
{
    if (destination.isEmpty())
        return QStringLiteral("The picture \"%1\" cannot be converted: no destination file was given.").arg(source);

    const QByteArray native = filepath::nativeBytes(destination);
    struct stat entry {};
    if (::lstat(native.constData(), &entry) != 0 && errno == ENAMETOOLONG)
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
    if (::lstat(native.constData(), &entry) == 0 && S_ISDIR(entry.st_mode))
        return QStringLiteral("\"%1\" cannot be written: it is a folder.").arg(destination);
    const QFileInfo folder(QFileInfo(destination).absolutePath());
    if (!folder.isDir())
        return QStringLiteral("\"%1\" cannot be written: the folder \"%2\" does not exist.")
            .arg(destination, QDir::toNativeSeparators(folder.filePath()));
    return QString();
}

} // namespace imaging
