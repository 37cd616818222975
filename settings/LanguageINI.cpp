/*
 * Finds and reads the language folders under applicationFolder()/lang: their paths, single texts
 * from vals.ini, the start-up message texts, the language to use and the help file. usableLanguage
 * tries its candidates in turn through isUsableLanguage, which needs an existing folder.
 */
#include "LanguageINI.h"

#include "ProfileFile.h"
#include "Settings.h"
#include "inimod.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString languagesFolder()
{
    return applicationFolder() + QStringLiteral("/lang");
}

bool isUsableLanguage(const QString &language)
{
    // Rejecting the dot entries and both separators keeps the name a single folder directly under
    // lang, so a setting cannot reach a folder elsewhere.
    if (language.isEmpty() || language == u'.' || language == QStringLiteral("..") || language.contains(u'/')
        || language.contains(u'\\'))
        return false;
    return QFileInfo(languagesFolder() + u'/' + language).isDir();
}

QString shippedLanguage()
{
    profile::Document shipped;
    // The shipped config.ini is read directly, not the saved settings, so the shipped language is
    // found even when the user's file names another.
    shipped.load(applicationFolder() + QStringLiteral("/config.ini"));
    return Settings::read(shipped).language;
}

} // namespace

QString LanguageFolder(const QString &language)
{
    return applicationFolder() + QStringLiteral("/lang/") + language + QStringLiteral("/");
}

QString ReadLanguageText(const QString &language, const QString &section, const QString &key)
{
    return profile::readString(LanguageFolder(language) + QStringLiteral("vals.ini"), section, key);
}

LanguageTexts readLanguageTexts(const QString &language)
{
    const auto text = [&language](const char *key) {
        return ReadLanguageText(language, LanguageSection, QString::fromLatin1(key));
    };
    LanguageTexts texts;
    texts.CurrentLanguage = language;
    texts.BEARBEITE = text("BEARBEITE");
    texts.FILES_READY = text("FILES_READY");
    texts.FEHLER_BEIM_UMWANDELN = text("FEHLER_BEIM_UMWANDELN");
    texts.NO_PICTURES_SELECTED = text("NO_PICTURES_SELECTED");
    texts.KEIN_ORDNER = text("KEIN_ORDNER");
    texts.SETTINGS_NOT_SAVED = text("SETTINGS_NOT_SAVED");
    texts.BATCH_STOPPED = text("BATCH_STOPPED");
    return texts;
}

QString usableLanguage(const QString &asked)
{
    if (isUsableLanguage(asked))
        return asked;
    const QString shipped = shippedLanguage();
    if (isUsableLanguage(shipped))
        return shipped;
    // A portable folder's settings are its shipped file, so a language it
    // cannot use lands here: English, as the shipped settings have it.
    if (isUsableLanguage(FallbackLanguage))
        return FallbackLanguage;
    // The last resort is any folder at all; sorting by name makes the same folder win on every
    // run.
    const QStringList folders = QDir(languagesFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return folders.isEmpty() ? QString() : folders.first();
}

QString helpFile(const QString &language)
{
    const QString own = LanguageFolder(language) + QStringLiteral("help.html");
    if (QFileInfo(own).isFile())
        return own;
    // The English path is returned without checking that its file exists.
    return LanguageFolder(FallbackLanguage) + QStringLiteral("help.html");
}
