#include "DestinationCheck.h"

#include <QDir>
#include <QFileInfo>

namespace imaging {

namespace {

bool sameFile(const QFileInfo &source, const QFileInfo &destination)
{
    const QString sourcePath = source.canonicalFilePath();
    if (sourcePath.isEmpty())
        return false;
    if (destination.exists())
        return destination.canonicalFilePath() == sourcePath;
    return QDir::cleanPath(destination.absoluteFilePath()) == sourcePath;
}

} // namespace

QString checkDestination(const QString &source, const QString &destination)
{
    if (destination.isEmpty())
        return QStringLiteral("The picture \"%1\" cannot be converted: no destination file was given.").arg(source);

    const QFileInfo target(destination);
    if (sameFile(QFileInfo(source), target)) {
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
