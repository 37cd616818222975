#pragma once
// The save button: writes the options as the controls show them into the
// section "Allgemein" of config.ini.

#include <QString>

class QWidget;

// What the save button reads from the window. Each flag is the picture's own
// visibility, whether or not another picture covers it.
struct SettingsSnapshot {
    QString neue_breite;
    bool gleicher_ordner_yes = false;
    bool neuer_ordner_yes = false;
    QString neuer_ordner;
    bool kleinere_yes = false;
    bool kleinere_no = false;
    bool cf_yes = false;
    bool cf_no = false;
    QString cf_path;
};

// Writes the keys that the options call for, in this order: new_picture_width;
// same_directory (and new_directory_name with the new subfolder), unless the
// custom folder is chosen; override_smaller_pictures; cfyn (and custom_folder
// with the custom folder). A yes picture wins over its no picture. Never
// writes language. All keys go into the file with one rewrite; a key that
// cannot be stored does not stop the others; false when any was not written.
bool saveSettings(const SettingsSnapshot &s);

// The click handler of the button settings: saves, and tells the user when
// the settings could not be stored.
void settings_Click(const SettingsSnapshot &s, QWidget *parent);
