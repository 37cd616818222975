/*
 * Locates the application folder and the settings file, and writes settings. applicationFolder
 * takes a folder set by setApplicationFolder, else the program or installed data folder by where
 * lang exists. Saves go to the shipped config.ini only when portable and writable, else to the
 * per-user file; reads fall back to the shipped file until that exists.
 */
#include "inimod.h"

#include "InstalledLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString &chosenApplicationFolder()
{
    // A function-local static keeps one shared override, changed only through
    // setApplicationFolder; the empty text means none is set.
    static QString folder;
    return folder;
}

bool &chosenFolderIsInstalled()
{
    static bool installed = false;
    return installed;
}

QString programFolder()
{
    return layout::programFolder();
}

QString installedDataFolder()
{
    return layout::installedDataFolder(programFolder());
}

QString shippedSettingsPath()
{
    return applicationFolder() + QStringLiteral("/config.ini");
}

bool canWriteInPlace(const QString &file)
{
    const QFileInfo info(file);
    // An existing path must be a writable file; a path not yet there needs a writable folder to be
    // created in.
    if (info.exists())
        return info.isFile() && info.isWritable();
    const QFileInfo folder(info.absolutePath());
    return folder.isDir() && folder.isWritable();
}

} // namespace

bool isInstalledLayout()
{
    if (!chosenApplicationFolder().isEmpty())
        return chosenFolderIsInstalled();
    // The portable folder has lang beside the program; only without it is the
    // installed layout looked for.
    return !QFileInfo(programFolder() + QStringLiteral("/lang")).isDir()
        && QFileInfo(installedDataFolder() + QStringLiteral("/lang")).isDir();
}

QString applicationFolder()
{
    const QString &chosen = chosenApplicationFolder();
    if (!chosen.isEmpty())
        return chosen;
    return isInstalledLayout() ? installedDataFolder() : programFolder();
}

void setApplicationFolder(const QString &folder, bool installed)
{
    chosenApplicationFolder() = folder;
    // An empty folder cannot be installed, so clearing the override also clears this flag.
    chosenFolderIsInstalled() = installed && !folder.isEmpty();
}

QString perUserSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/skalvo/config.ini");
}

QString settingsFilePath()
{
    const QString inPlace = shippedSettingsPath();
    // An installed program never writes its shipped defaults, not even as root.
    if (!isInstalledLayout() && canWriteInPlace(inPlace))
        return inPlace;
    return perUserSettingsPath();
}

QString settingsReadPath()
{
    const QString target = settingsFilePath();
    return QFileInfo::exists(target) ? target : shippedSettingsPath();
}

profile::Document readSettings()
{
    profile::Document settings;
    settings.load(settingsReadPath());
    return settings;
}

bool WriteIni(const QString &section, const QString &key, const QString &value)
{
    return WriteIniValues(section, {{key, value}});
}

bool WriteIniValues(const QString &section, const QList<std::pair<QString, QString>> &values)
{
    const QString target = settingsFilePath();
    const QString source = settingsReadPath();
    profile::Document settings;
    // The per-user file starts as a copy of the shipped one; a shipped file
    // that cannot be read gives an empty start.
    if (!settings.load(source) && source == target)
        return false;
    bool allStored = true;
    for (const auto &[key, value] : values)
        allStored = settings.setValue(section, key, value) && allStored;
    if (target == perUserSettingsPath() && !QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    return settings.save(target) && allStored;
}
