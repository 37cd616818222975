/*
 * Maps the settings section of config.ini onto the Settings struct and back. read takes every key
 * from one already loaded profile::Document, and yes/no keys go through yesNo. save collects the
 * keys it writes, in order, and hands them to WriteIniValues, so the file is rewritten once.
 */
#include "Settings.h"

#include "ProfileFile.h"
#include "inimod.h"

#include <QList>

#include <utility>

const QString Settings::Section = QStringLiteral("Allgemein");

namespace {

const QString True = QStringLiteral("true");
const QString False = QStringLiteral("false");

namespace key {
const QString NewPictureWidth = QStringLiteral("new_picture_width");
const QString SameDirectory = QStringLiteral("same_directory");
const QString NewDirectoryName = QStringLiteral("new_directory_name");
const QString OverrideSmallerPictures = QStringLiteral("override_smaller_pictures");
const QString Cfyn = QStringLiteral("cfyn");
const QString CustomFolder = QStringLiteral("custom_folder");
const QString Language = QStringLiteral("language");
} // namespace key

// Compared exactly: same length, same characters, same case.
std::optional<bool> yesNo(const QString &text)
{
    // Example: "True" matches neither constant and gives nullopt, so the field has no value and
    // save skips that key.
    if (text == True)
        return true;
    if (text == False)
        return false;
    return std::nullopt;
}

QString yesNoText(bool value)
{
    return value ? True : False;
}

} // namespace

Settings Settings::load()
{
    return read(readSettings());
}

Settings Settings::read(const profile::Document &file)
{
    const auto text = [&file](const QString &name) { return file.value(Section, name); };
    Settings settings;
    settings.new_picture_width = text(key::NewPictureWidth);
    settings.same_directory = yesNo(text(key::SameDirectory));
    settings.new_directory_name = text(key::NewDirectoryName);
    settings.override_smaller_pictures = yesNo(text(key::OverrideSmallerPictures));
    settings.cfyn = yesNo(text(key::Cfyn));
    settings.custom_folder = text(key::CustomFolder);
    settings.language = text(key::Language);
    return settings;
}

bool Settings::save() const
{
    QList<std::pair<QString, QString>> values;
    values.append({key::NewPictureWidth, new_picture_width});
    if (same_directory) {
        values.append({key::SameDirectory, yesNoText(*same_directory)});
        // The subfolder name matters only when pictures leave the picture folder, so it is written
        // only with false; with true, the value already in the file stays.
        if (!*same_directory)
            values.append({key::NewDirectoryName, new_directory_name});
    }
    if (override_smaller_pictures)
        values.append({key::OverrideSmallerPictures, yesNoText(*override_smaller_pictures)});
    if (cfyn) {
        values.append({key::Cfyn, yesNoText(*cfyn)});
        // Likewise, the custom folder is written only when it is switched on.
        if (*cfyn)
            values.append({key::CustomFolder, custom_folder});
    }
    return WriteIniValues(Section, values);
}
