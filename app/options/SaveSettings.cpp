#include "SaveSettings.h"

#include "Dialogs.h"
#include "LanguageINI.h"
#include "Settings.h"
#include "define_global_vars.h"
#include "inimod.h"

#include <QDir>

namespace {

QString notSavedText(const LanguageTexts &texts)
{
    // A language folder older than this message has no SETTINGS_NOT_SAVED; the
    // German text then stands in, in the language of the window's own texts
    // as created, rather than an empty message.
    const QString text = texts.SETTINGS_NOT_SAVED.isEmpty()
        ? QStringLiteral("Die Einstellungen konnten nicht gespeichert werden.")
        : texts.SETTINGS_NOT_SAVED;
    return text + u'\n' + QDir::toNativeSeparators(settingsFilePath());
}

} // namespace

void settings_Click(const Settings &toSave, const LanguageTexts &texts, QWidget *parent)
{
    if (toSave.save())
        return;
    dialogs::showMessage({parent, ApplicationTitle, notSavedText(texts), dialogs::Icon::Warning});
}
