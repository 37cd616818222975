#pragma once
// The state that start-up reads once and keeps for the whole run.

#include <QString>

// The language named by the settings at start-up; never changed afterwards.
extern QString CurrentLanguage;

// The message texts of the language that the conversion and the save button
// show later. Read at start-up with the rest of the language, so a language
// file changed while the program runs takes effect at the next start only.
struct LanguageTextSet {
    QString BEARBEITE;
    QString FILES_READY;
    QString FEHLER_BEIM_UMWANDELN;
    QString NO_PICTURES_SELECTED;
    QString KEIN_ORDNER;
    QString SETTINGS_NOT_SAVED;
    QString BATCH_STOPPED; // empty when the language folder lacks it
};

extern LanguageTextSet LanguageTexts;

// The caption of every message box of the application.
inline const QString ApplicationTitle = QStringLiteral("Orvek Skalvo©");
