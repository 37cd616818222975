#pragma once
// The language folder lang/<CurrentLanguage>/ with its vals.ini and the
// button pictures.

#include <QString>

// applicationFolder() + "/lang/" + CurrentLanguage + "/", formed anew at each
// call. An empty CurrentLanguage gives ".../lang//", which names lang itself.
QString LanguageFolder();

// The value of key in section of LanguageFolder() + "vals.ini", or the empty
// text when the folder, the file, the section or the key is missing.
QString ReadLanguageText(const QString &section, const QString &key);

// The language start-up uses when the settings ask for asked: asked itself
// when lang/<asked>/ is a folder; else the language of the shipped config.ini;
// else the first folder under lang/ by name; the empty text when no language
// folder can be used. An empty name or one that leaves lang/ is never usable.
QString usableLanguage(const QString &asked);

// The user guide of the current language, lang/<CurrentLanguage>/help.html,
// or the English guide when the language has none.
QString helpFile();
