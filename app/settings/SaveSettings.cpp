/*
 * Turns a snapshot of the option pictures into key and value pairs for the "Allgemein" section,
 * writes them in one go, and on failure warns with the settings file's path.
 */
#include "SaveSettings.h"

#include "Dialogs.h"
#include "define_global_vars.h"
#include "inimod.h"

#include <QDir>

namespace {

const QString General = QStringLiteral("Allgemein");
const QString True = QStringLiteral("true");
const QString False = QStringLiteral("false");

QString notSavedText()
{
    // Without the language's own message a fixed text is used, so the warning is never empty.
    const QString text = LanguageTexts.SETTINGS_NOT_SAVED.isEmpty()
        ? QStringLiteral("Die Einstellungen konnten nicht gespeichert werden.")
        : LanguageTexts.SETTINGS_NOT_SAVED;
    return text + u'\n' + QDir::toNativeSeparators(settingsFilePath());
}

} // namespace

bool saveSettings(const SettingsSnapshot &s)
{
    QList<std::pair<QString, QString>> values;
    const auto write = [&values](const QString &key, const QString &value) { values.append({key, value}); };

    write(QStringLiteral("new_picture_width"), s.neue_breite);

    // When neither yes picture is visible, same_directory and new_directory_name keep their stored
    // values.
    if (s.gleicher_ordner_yes) {
        write(QStringLiteral("same_directory"), True);
    } else if (s.neuer_ordner_yes) {
        write(QStringLiteral("same_directory"), False);
        write(QStringLiteral("new_directory_name"), s.neuer_ordner);
    }

    // Because of this order a yes picture wins when both show; when neither shows, the key is not
    // written.
    if (s.kleinere_yes)
        write(QStringLiteral("override_smaller_pictures"), True);
    else if (s.kleinere_no)
        write(QStringLiteral("override_smaller_pictures"), False);

    if (s.cf_yes) {
        write(QStringLiteral("cfyn"), True);
        write(QStringLiteral("custom_folder"), s.cf_path);
    } else if (s.cf_no) {
        write(QStringLiteral("cfyn"), False);
    }
    // One rewrite of the file for all keys.
    return WriteIniValues(General, values);
}

void settings_Click(const SettingsSnapshot &s, QWidget *parent)
{
    if (saveSettings(s))
        return;
    dialogs::showMessage({parent, ApplicationTitle, notSavedText(), dialogs::Icon::Warning});
}
