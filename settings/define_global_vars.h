#pragma once
// What the whole application shares without reading it from a file.

#include <QString>

// The caption of every message box of the application.
inline const QString ApplicationTitle = QStringLiteral("Orvek Skalvo©");
