#pragma once
// The save button: writes the settings the options call for into the section
// "Allgemein" of config.ini, and tells the user when that failed.

class QWidget;
struct LanguageTexts;
struct Settings;

// The click handler of the button settings: saves (Settings::save), and shows
// the texts' SETTINGS_NOT_SAVED with the settings file's path when the
// settings could not be stored.
void settings_Click(const Settings &toSave, const LanguageTexts &texts, QWidget *parent);
