#include "DestinationCheck.h"

#include "FilePath.h"

#include <QDir>
#include <QFileInfo>

namespace imaging {

QString checkDestination(const QString &source, const QString &destination)
{
    if (destination.isEmpty())
        return QStringLiteral("The picture \"%1\" cannot be converted: no destination file was given.").arg(source);

    const QFileInfo target(destination);
    // The same file under any name: a destination that does not exist yet
    // cannot be the source.
    if (filepath::sameFile(source, destination)) {
        return QStringLiteral("The picture \"%1\" cannot be converted: the destination \"%2\" is the picture itself, "
                              "which would be destroyed.")
            .arg(source, destination);
    }
    if (target.isDir())
        return QStringLiteral("\"%1\" cannot be written: it is a folder.").arg(destination);
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("\"%1\" cannot be written: the folder \"%2\" does not exist.")
            .arg(destination, QDir::toNativeSeparators(folder.filePath()));
    return QString();
}

} // namespace imaging
