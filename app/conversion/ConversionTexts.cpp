/*
 * Supplies the title and the language texts. When define_global_vars.h can be included, each
 * function reads ApplicationTitle or the matching LanguageTexts field; otherwise the title is a
 * fixed string and every text is empty.
 */
#include "ConversionTexts.h"

#if __has_include("define_global_vars.h")
#include "define_global_vars.h"
#define SKALVO_HAS_LANGUAGE_TEXTS 1
#endif

namespace conversion {

#ifdef SKALVO_HAS_LANGUAGE_TEXTS
QString applicationTitle() { return ApplicationTitle; }
QString textBearbeite() { return LanguageTexts.BEARBEITE; }
QString textFilesReady() { return LanguageTexts.FILES_READY; }
QString textFehlerBeimUmwandeln() { return LanguageTexts.FEHLER_BEIM_UMWANDELN; }
QString textNoPicturesSelected() { return LanguageTexts.NO_PICTURES_SELECTED; }
QString textKeinOrdner() { return LanguageTexts.KEIN_ORDNER; }
#else
QString applicationTitle() { return QStringLiteral("Orvek Skalvo\u00A9"); }
QString textBearbeite() { return QString(); }
QString textFilesReady() { return QString(); }
QString textFehlerBeimUmwandeln() { return QString(); }
QString textNoPicturesSelected() { return QString(); }
QString textKeinOrdner() { return QString(); }
#endif

} // namespace conversion
