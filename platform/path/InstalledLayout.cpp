/*
 * Finds the running program's folder and the installed share and lib folders one level above it.
 * cleanPath folds the "..", so "/usr/bin" gives "/usr/share/skalvo".
 */
#include "InstalledLayout.h"

#include <QCoreApplication>
#include <QDir>

namespace layout {

QString programFolder()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

QString installedDataFolder(const QString &programFolder)
{
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/skalvo"));
}

QString installedLibraryFolder(const QString &programFolder)
{
    return QDir::cleanPath(programFolder + QStringLiteral("/../lib/skalvo"));
}

} // namespace layout
