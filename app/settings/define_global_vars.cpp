/*
 * Defines the run-wide language name and texts; both start empty until start-up fills them.
 */
#include "define_global_vars.h"

QString CurrentLanguage;
LanguageTextSet LanguageTexts;
