#pragma once
// The settings file's section "Allgemein": what the user chose, kept from one
// run to the next. Its keys, its "true"/"false" texts and the rules for which
// key a save writes are spelled here and nowhere else.

#include <QString>

#include <optional>

namespace profile {
class Document;
}

// Every value a missing file, section or key leaves: the empty text, and no
// yes/no value. No key has a default of its own.
struct Settings {
    // The section of config.ini that holds the settings.
    static const QString Section;

    QString new_picture_width;
    // The yes/no keys hold exactly "true" or "false"; any other text, one
    // differing in case only included, is no value and changes nothing.
    std::optional<bool> same_directory; // false: the new subfolder
    QString new_directory_name;
    std::optional<bool> override_smaller_pictures;
    std::optional<bool> cfyn; // the custom folder, whatever same_directory holds
    QString custom_folder;
    QString language;

    // The values of the settings file as it is now, from one reading of it.
    static Settings load();
    // The values of an already read profile.
    static Settings read(const profile::Document &file);

    // Writes, with one rewrite of the settings file and in this order:
    // new_picture_width; same_directory when it has a value, and with false
    // new_directory_name; override_smaller_pictures and cfyn when they have a
    // value, and with cfyn true custom_folder. Never writes language. A key
    // that cannot be stored does not stop the others; false when any was not
    // written.
    bool save() const;

    friend bool operator==(const Settings &, const Settings &) = default;
};
