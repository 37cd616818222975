#pragma once
// Reading and writing single values of profile (INI) files: section header
// lines "[name]" and "key=value" lines, stored as UTF-8.
//
// Reading rules:
// - a missing file, section or key reads as the empty text;
// - section and key names match regardless of case; the first matching section
//   and, within it, the first matching key count;
// - lines whose first non-blank character is ';' or '#' are comments; other
//   lines without '=' are ignored;
// - an unquoted value is trimmed of blanks at both ends; a value wrapped in one
//   pair of double quotes loses that pair and keeps its content verbatim.
//
// Writing rules:
// - a write replaces the key's value, or adds the key at the end of its section,
//   or adds the section at the end of the file, or creates the file; every other
//   line keeps its bytes and its place;
// - the value is wrapped in double quotes exactly when it would not read back
//   unchanged otherwise (blanks at an end, or a quote at both ends);
// - a value, section or key that cannot be kept on one line (it holds a line
//   break) is refused, as are names that would read back as something else;
//   a refused or failed write returns false and leaves the file untouched;
// - the new contents go to a temporary file beside the old one, which is then
//   renamed over it, so the file is never left half written.

#include <QString>

namespace profile {

QString readString(const QString &file, const QString &section, const QString &key);

bool writeString(const QString &file, const QString &section, const QString &key,
                 const QString &value);

} // namespace profile
