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
//   renamed over it, so the file is never left half written; the file keeps
//   its permission bits (even where the user, such as root, may write a file
//   marked read-only).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace profile {

// A whole profile file held in memory: read once, asked many times, changed
// in memory and written back with one rewrite. Large files stay cheap this
// way: readString() below reads the whole file for one value.
class Document {
public:
    // Reads file; false (and an empty document) when it exists but is no
    // regular file or cannot be read. A missing file is an empty document.
    bool load(const QString &file);
    // Starts from the given contents instead of a file.
    void setContents(QByteArray contents) { m_contents = std::move(contents); }
    const QByteArray &contents() const { return m_contents; }

    QString value(const QString &section, const QString &key) const;
    // The section names in file order; of sections that share a name only the
    // first is listed, as only the first is read.
    QStringList sections() const;
    // A section's keys and their values in file order, each key once with the
    // value that value() reads for it.
    QList<QPair<QString, QString>> values(const QString &section) const;
    // false for a value, section or key that would not read back (see above);
    // the document is then unchanged.
    bool setValue(const QString &section, const QString &key, const QString &value);
    // Writes the contents to file as one atomic rewrite.
    bool save(const QString &file) const;

private:
    QByteArray m_contents;
};

// Whether two section or key names are the same name: case does not count.
bool sameName(const QString &a, const QString &b);

QString readString(const QString &file, const QString &section, const QString &key);

} // namespace profile
