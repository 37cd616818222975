#include "LanguageINI.h"

#include "ProfileFile.h"
#include "define_global_vars.h"
#include "inimod.h"

QString LanguageFolder()
{
    return applicationFolder() + QStringLiteral("/lang/") + CurrentLanguage + QStringLiteral("/");
}

QString ReadLanguageText(const QString &section, const QString &key)
{
    return profile::readString(LanguageFolder() + QStringLiteral("vals.ini"), section, key);
}
