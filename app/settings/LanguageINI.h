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
