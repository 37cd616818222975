#include "DestinationCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace imaging {

namespace {

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The same file under any name: a symbolic link, a hard link, doubled
// separators, "." and "..". A destination that does not exist yet cannot be
// the source.
bool sameFile(const QString &source, const QString &destination)
{
    std::error_code error;
    return std::filesystem::equivalent(nativePath(source), nativePath(destination), error) && !error;
}

} // namespace

QString checkDestination(const QString &source, const QString &destination)
{
    if (destination.isEmpty())
        return QStringLiteral("The picture \"%1\" cannot be converted: no destination file was given.").arg(source);

    const QFileInfo target(destination);
    if (sameFile(source, destination)) {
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
