/*
 * Resolves the application folder, either one set explicitly or the executable's own, and reads
 * and writes config.ini there through the profile functions.
 */
#include "inimod.h"

#include "ProfileFile.h"

#include <QCoreApplication>

namespace {

QString &chosenApplicationFolder()
{
    // Empty until setApplicationFolder is called; the empty text means the executable's folder is
    // used.
    static QString folder;
    return folder;
}

} // namespace

QString applicationFolder()
{
    const QString &chosen = chosenApplicationFolder();
    return chosen.isEmpty() ? QCoreApplication::applicationDirPath() : chosen;
}

void setApplicationFolder(const QString &folder)
{
    chosenApplicationFolder() = folder;
}

QString settingsFilePath()
{
    return applicationFolder() + QStringLiteral("/config.ini");
}

QString ReadIni(const QString &section, const QString &key)
{
    return profile::readString(settingsFilePath(), section, key);
}

bool WriteIni(const QString &section, const QString &key, const QString &value)
{
    return profile::writeString(settingsFilePath(), section, key, value);
}
