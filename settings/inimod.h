#pragma once
// The settings file config.ini and the folders the program reads its shipped
// files from.
//
// Where the settings live: the application folder's config.ini when it can be
// written there (the portable folder, as always); otherwise, and always for an
// installed program, the per-user file $XDG_CONFIG_HOME/skalvo/config.ini.
// Until the per-user file exists, settings read from the shipped config.ini,
// and the first save starts the per-user file from the shipped file's values.

#include "ProfileFile.h"

#include <QList>
#include <QString>

#include <utility>

// Stores value under key in section; true when the file was written.
bool WriteIni(const QString &section, const QString &key, const QString &value);

// Stores several values of one section with a single rewrite of the file. A
// value that cannot be stored (it holds a line break) is left out and the
// others are still written; true only when every value was written.
bool WriteIniValues(const QString &section, const QList<std::pair<QString, QString>> &values);

// The whole settings file as it is now, read once: start-up reads every key
// from this instead of reading the file once per key.
profile::Document readSettings();

// The folder with the shipped config.ini and the lang folder: the program's
// own folder (portable), or ../share/skalvo beside the program's bin folder
// (installed).
QString applicationFolder();

// Points the program at another application folder, laid out as portable or
// as installed (tests); the empty text restores the folder found from the
// executable.
void setApplicationFolder(const QString &folder, bool installed = false);

// Whether applicationFolder() is the installed layout's share/skalvo.
bool isInstalledLayout();

// The file a save writes: applicationFolder() + "/config.ini" where that can
// be written, else perUserSettingsPath().
QString settingsFilePath();

// $XDG_CONFIG_HOME/skalvo/config.ini (default ~/.config/skalvo/config.ini).
QString perUserSettingsPath();

// The file settings are read from: settingsFilePath() once it exists, else the
// shipped applicationFolder() + "/config.ini".
QString settingsReadPath();
