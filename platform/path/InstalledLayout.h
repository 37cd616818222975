#pragma once
// Where the program's own files lie. Run from its build or a portable folder
// they lie beside the program; installed as prefix/bin/<program>, they lie in
// prefix/share/skalvo (shipped data) and prefix/lib/skalvo (components).

#include <QString>

namespace layout {

// The folder of the running program; the current folder when no application
// object exists (a library used on its own).
QString programFolder();

// The data ("share") or library ("lib") folder of the installed layout that
// belongs to a program in programFolder, whether or not it exists.
QString installedDataFolder(const QString &programFolder);
QString installedLibraryFolder(const QString &programFolder);

} // namespace layout
