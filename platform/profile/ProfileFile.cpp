#include "ProfileFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace profile {
namespace {

// A line of the file: [begin, end) is its text without the line break, next is
// where the following line starts (next == end for a last line without break).
struct Line {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;

    bool hasLineBreak() const { return next > end; }
};

Line lineAt(QByteArrayView data, qsizetype begin)
{
    const qsizetype newline = data.indexOf('\n', begin);
    if (newline < 0)
        return {begin, data.size(), data.size()};
    const qsizetype end = (newline > begin && data[newline - 1] == '\r') ? newline - 1 : newline;
    return {begin, end, newline + 1};
}

QByteArrayView textOf(QByteArrayView data, const Line &line)
{
    return data.sliced(line.begin, line.end - line.begin);
}

enum class LineKind { Other, SectionHeader, KeyValue };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QByteArrayView name;  // section name or key, untrimmed
    QByteArrayView value; // raw value of a key line
};

ParsedLine parseLine(QByteArrayView text)
{
    text = text.trimmed();
    if (text.isEmpty() || text.front() == ';' || text.front() == '#')
        return {};
    if (text.front() == '[') {
        const qsizetype close = text.indexOf(']');
        if (close < 0)
            return {};
        return {LineKind::SectionHeader, text.sliced(1, close - 1), {}};
    }
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return {};
    return {LineKind::KeyValue, text.first(equals), text.sliced(equals + 1)};
}

bool isAscii(QByteArrayView text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// A section or key name as asked for, prepared once for a scan of the file.
struct WantedName {
    explicit WantedName(const QString &name)
        : text(name)
        , ascii(name.toUtf8())
        , isAsciiName(isAscii(ascii))
    {
    }
    QString text;
    QByteArray ascii;
    bool isAsciiName;
};

bool sameName(QByteArrayView stored, const WantedName &wanted)
{
    // Names are nearly always ASCII: compared as bytes, a file of hundreds of
    // MB is scanned without turning each of its lines into text.
    const QByteArrayView trimmed = stored.trimmed();
    if (wanted.isAsciiName) {
        if (trimmed.size() == wanted.ascii.size()
            && qstrnicmp(trimmed.data(), trimmed.size(), wanted.ascii.constData(), wanted.ascii.size()) == 0)
            return true;
        if (isAscii(trimmed))
            return false;
    }
    return profile::sameName(QString::fromUtf8(trimmed).trimmed(), wanted.text);
}

QString nameOf(QByteArrayView stored)
{
    return QString::fromUtf8(stored.trimmed()).trimmed();
}

bool listed(const QStringList &names, const QString &name)
{
    return std::any_of(names.cbegin(), names.cend(), [&](const QString &n) { return profile::sameName(n, name); });
}

QByteArrayView withoutByteOrderMark(QByteArrayView data)
{
    return data.startsWith("\xEF\xBB\xBF") ? data.sliced(3) : data;
}

// Where a section and a key stand in the file contents.
struct Location {
    bool sectionFound = false;
    Line lastLineOfSection; // the header or the section's last non-blank line
    bool keyFound = false;
    Line keyLine;
    QByteArrayView rawValue;
};

Location locate(QByteArrayView data, const QString &sectionName, const QString &keyName)
{
    const WantedName section(sectionName);
    const WantedName key(keyName);
    Location location;
    const qsizetype start = data.size() - withoutByteOrderMark(data).size();
    bool inSection = false;
    for (qsizetype pos = start; pos < data.size();) {
        const Line line = lineAt(data, pos);
        pos = line.next;
        const ParsedLine parsed = parseLine(textOf(data, line));
        if (parsed.kind == LineKind::SectionHeader) {
            if (inSection)
                break; // only the first section of that name counts
            if (sameName(parsed.name, section)) {
                inSection = true;
                location.sectionFound = true;
                location.lastLineOfSection = line;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!textOf(data, line).trimmed().isEmpty())
            location.lastLineOfSection = line;
        if (parsed.kind == LineKind::KeyValue && sameName(parsed.name, key)) {
            location.keyFound = true;
            location.keyLine = line;
            location.rawValue = parsed.value;
            break;
        }
    }
    return location;
}

QString decodeValue(QByteArrayView raw)
{
    const QString value = QString::fromUtf8(raw).trimmed();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return value.sliced(1, value.size() - 2);
    return value;
}

bool needsQuotes(const QString &value)
{
    if (value.isEmpty())
        return false;
    if (value.front().isSpace() || value.back().isSpace())
        return true;
    return value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"');
}

QByteArray encodeValue(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    return needsQuotes(value) ? '"' + utf8 + '"' : utf8;
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// A section name must come back from its header line as it was given.
bool isStorableSection(const QString &section)
{
    return !section.isEmpty() && section == section.trimmed() && !holdsLineBreak(section)
        && !section.contains(u']');
}

// A key must come back from its line as it was given, and must not make the
// line look like a header or comment. ':' is refused as well because common
// INI readers split a line at ':' too.
bool isStorableKey(const QString &key)
{
    if (key.isEmpty() || key != key.trimmed() || holdsLineBreak(key))
        return false;
    if (key.contains(u'=') || key.contains(u':'))
        return false;
    const QChar first = key.front();
    return first != u'[' && first != u';' && first != u'#';
}

QByteArray lineBreakUsedIn(QByteArrayView data)
{
    const qsizetype newline = data.indexOf('\n');
    return (newline > 0 && data[newline - 1] == '\r') ? QByteArray("\r\n") : QByteArray("\n");
}

QByteArray withValue(const QByteArray &data, const QString &section, const QString &key,
                     const QString &value)
{
    const Location location = locate(data, section, key);
    const QByteArray keyLine = key.toUtf8() + '=' + encodeValue(value);
    const QByteArray lineBreak = lineBreakUsedIn(data);

    if (location.keyFound) {
        // The old line's own line break stays.
        return data.left(location.keyLine.begin) + keyLine + data.mid(location.keyLine.end);
    }
    if (location.sectionFound) {
        const Line &last = location.lastLineOfSection;
        QByteArray result = data.left(last.next);
        if (!last.hasLineBreak())
            result += lineBreak;
        return result + keyLine + lineBreak + data.mid(last.next);
    }
    QByteArray result = data;
    if (!withoutByteOrderMark(result).trimmed().isEmpty()) {
        if (!result.endsWith('\n'))
            result += lineBreak;
        if (!result.endsWith(lineBreak + lineBreak))
            result += lineBreak; // a blank line before the new section
    }
    return result + '[' + section.toUtf8() + ']' + lineBreak + keyLine + lineBreak;
}

// Reads the whole file; fails when it exists but is no regular file or cannot
// be read. A missing file reads as empty.
bool readContents(const QString &file, QByteArray &contents)
{
    const QFileInfo info(file);
    if (!info.exists())
        return true;
    if (!info.isFile())
        return false;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    contents = input.readAll();
    return input.error() == QFileDevice::NoError;
}

bool replaceContents(const QString &file, const QByteArray &contents)
{
    QSaveFile output(file);
    // Unbuffered, so that a short write (disk full) shows in write()'s count:
    // a buffered QSaveFile can lose that failure in its final flush and commit
    // a cut file.
    if (!output.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
#ifdef Q_OS_UNIX
    // The new file gets the old one's mode bits exactly. QSaveFile copies
    // QFileInfo::permissions(), whose "user" flags say what the current user
    // may do: for root a read-only file reads as writable and would come back
    // writable.
    struct stat old;
    if (::stat(QFile::encodeName(file).constData(), &old) == 0 && S_ISREG(old.st_mode)
        && ::fchmod(output.handle(), old.st_mode & 07777) != 0) {
        output.cancelWriting();
        return false;
    }
#endif
    if (output.write(contents) != contents.size()) {
        output.cancelWriting();
        return false;
    }
    return output.commit();
}

} // namespace

bool Document::load(const QString &file)
{
    m_contents.clear();
    if (readContents(file, m_contents))
        return true;
    m_contents.clear();
    return false;
}

QString Document::value(const QString &section, const QString &key) const
{
    const Location location = locate(m_contents, section, key);
    return location.keyFound ? decodeValue(location.rawValue) : QString();
}

QStringList Document::sections() const
{
    QStringList names;
    const QByteArrayView data(m_contents);
    for (qsizetype pos = data.size() - withoutByteOrderMark(data).size(); pos < data.size();) {
        const Line line = lineAt(data, pos);
        pos = line.next;
        const ParsedLine parsed = parseLine(textOf(data, line));
        if (parsed.kind == LineKind::SectionHeader && !listed(names, nameOf(parsed.name)))
            names.append(nameOf(parsed.name));
    }
    return names;
}

QList<QPair<QString, QString>> Document::values(const QString &sectionName) const
{
    const WantedName section(sectionName);
    QList<QPair<QString, QString>> values;
    QStringList keys;
    const QByteArrayView data(m_contents);
    bool inSection = false;
    for (qsizetype pos = data.size() - withoutByteOrderMark(data).size(); pos < data.size();) {
        const Line line = lineAt(data, pos);
        pos = line.next;
        const ParsedLine parsed = parseLine(textOf(data, line));
        if (parsed.kind == LineKind::SectionHeader) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = sameName(parsed.name, section);
        } else if (inSection && parsed.kind == LineKind::KeyValue && !listed(keys, nameOf(parsed.name))) {
            keys.append(nameOf(parsed.name));
            values.append({keys.last(), decodeValue(parsed.value)});
        }
    }
    return values;
}

bool Document::setValue(const QString &section, const QString &key, const QString &value)
{
    if (!isStorableSection(section) || !isStorableKey(key) || holdsLineBreak(value))
        return false;
    m_contents = withValue(m_contents, section, key, value);
    return true;
}

bool Document::save(const QString &file) const
{
    return replaceContents(file, m_contents);
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString readString(const QString &file, const QString &section, const QString &key)
{
    Document document;
    document.load(file);
    return document.value(section, key);
}

} // namespace profile
