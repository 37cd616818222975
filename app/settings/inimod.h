#pragma once
// The settings file config.ini in the application folder.

#include <QString>

// The value of key in section, or the empty text when the file, the section or
// the key is missing.
QString ReadIni(const QString &section, const QString &key);

// Stores value under key in section; true when the file was written.
bool WriteIni(const QString &section, const QString &key, const QString &value);

// The folder that holds the program, its config.ini and its lang folder.
QString applicationFolder();

// Points the program at another application folder; the empty text restores
// the folder of the executable.
void setApplicationFolder(const QString &folder);

// applicationFolder() + "/config.ini"
QString settingsFilePath();
