/*
 * Builds the paths under applicationFolder()/lang from CurrentLanguage, reads texts from that
 * folder's vals.ini, and picks a language that exists on disk.
 */
#include "LanguageINI.h"

#include "ProfileFile.h"
#include "define_global_vars.h"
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
    // Names such as ".." or "a/b" would point outside lang/, so they never count, even when such a
    // folder exists.
    if (language.isEmpty() || language == u'.' || language == QStringLiteral("..") || language.contains(u'/')
        || language.contains(u'\\'))
        return false;
    return QFileInfo(languagesFolder() + u'/' + language).isDir();
}

} // namespace

QString LanguageFolder()
{
    return applicationFolder() + QStringLiteral("/lang/") + CurrentLanguage + QStringLiteral("/");
}

QString ReadLanguageText(const QString &section, const QString &key)
{
    return profile::readString(LanguageFolder() + QStringLiteral("vals.ini"), section, key);
}

QString usableLanguage(const QString &asked)
{
    if (isUsableLanguage(asked))
        return asked;
    const QString shipped = profile::readString(applicationFolder() + QStringLiteral("/config.ini"),
                                                QStringLiteral("Allgemein"), QStringLiteral("language"));
    if (isUsableLanguage(shipped))
        return shipped;
    // As the last resort the folders are sorted by name, so the alphabetically first language
    // wins.
    const QStringList folders = QDir(languagesFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return folders.isEmpty() ? QString() : folders.first();
}

QString helpFile()
{
    const QString own = LanguageFolder() + QStringLiteral("help.html");
    if (QFileInfo(own).isFile())
        return own;
    // The English guide is returned without checking that it exists.
    return languagesFolder() + QStringLiteral("/English/help.html");
}
