#pragma once
// The language folder lang/<language>/ with its vals.ini and the button
// pictures, and the message texts read from it once at start-up.

#include <QString>

// The language a run uses and the message texts of its vals.ini that the
// conversion and the save button show later. Read once at start-up with the
// rest of the language, so a language file changed while the program runs
// takes effect at the next start only. Each text is empty when the file
// lacks its key.
struct LanguageTexts {
    QString CurrentLanguage; // the language folder in use; never changed after start-up
    QString BEARBEITE;
    QString FILES_READY;
    QString FEHLER_BEIM_UMWANDELN;
    QString NO_PICTURES_SELECTED;
    QString KEIN_ORDNER;
    QString SETTINGS_NOT_SAVED;
    QString BATCH_STOPPED;

    friend bool operator==(const LanguageTexts &, const LanguageTexts &) = default;
};

// The section of vals.ini that holds the texts.
inline const QString LanguageSection = QStringLiteral("Language");

// applicationFolder() + "/lang/" + language + "/", formed anew at each call.
// An empty language gives ".../lang//", which names lang itself.
QString LanguageFolder(const QString &language);

// The value of key in section of LanguageFolder(language) + "vals.ini", or
// the empty text when the folder, the file, the section or the key is missing.
QString ReadLanguageText(const QString &language, const QString &section, const QString &key);

// The message texts of language, read in this order: BEARBEITE, FILES_READY,
// FEHLER_BEIM_UMWANDELN, NO_PICTURES_SELECTED, KEIN_ORDNER,
// SETTINGS_NOT_SAVED, BATCH_STOPPED.
LanguageTexts readLanguageTexts(const QString &language);

// The language of the shipped settings, and of the texts the program has
// for what a language file lacks.
inline const QString FallbackLanguage = QStringLiteral("English");

// The language start-up uses when the settings ask for asked: asked itself
// when lang/<asked>/ is a folder; else the language of the shipped config.ini;
// else English; else the first folder under lang/ by name; the empty text
// when no language folder can be used. An empty name or one that leaves
// lang/ is never usable.
QString usableLanguage(const QString &asked);

// The user guide of language, lang/<language>/help.html, or the English
// guide when the language has none.
QString helpFile(const QString &language);
