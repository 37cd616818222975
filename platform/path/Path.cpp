/*
 * Implements Path, which holds a name as raw bytes, and its conversions to and from text.
 * validSequenceAt is the only UTF-8 test, and text, shown, isValidUtf8 and withoutLastCharacters
 * all walk the bytes with it, so they agree on which bytes are stray. text holds each stray byte
 * as U+DC00 + byte, and fromText, through heldByte, turns those back into the same bytes, so the
 * two are inverses.
 */
#include "Path.h"

#include "FilePath.h"

#include <algorithm>
#include <optional>

namespace filepath {
namespace {

// The length of the valid UTF-8 sequence at bytes[i], or 0 when none starts there.
qsizetype validSequenceAt(const QByteArray &bytes, qsizetype i)
{
    // A position past the end reads as 0, which no continuation range accepts, so a sequence cut
    // off at the end gives 0.
    const auto byte = [&](qsizetype at) { return at < bytes.size() ? uint(uchar(bytes.at(at))) : 0u; };
    const auto continuation = [&](qsizetype at, uint low = 0x80, uint high = 0xBF) {
        return byte(at) >= low && byte(at) <= high;
    };
    const uint lead = byte(i);
    if (lead < 0x80)
        return 1;
    // Leads 0xC0 and 0xC1 would only start overlong two-byte forms, so they fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // No overlong forms, no surrogates.
        const uint low = lead == 0xE0 ? 0xA0 : 0x80;
        // For example, E0 80 80 is an overlong NUL and is refused by the 0xA0 floor, while ED A0
        // 80 would encode a surrogate and is refused by the 0x9F ceiling.
        const uint high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(i + 1, low, high) && continuation(i + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // An F0 lead needs at least 0x90 to avoid overlong forms, and an F4 lead stops at 0x8F so
        // nothing above U+10FFFF passes; leads F5 to FF return 0.
        const uint low = lead == 0xF0 ? 0x90 : 0x80;
        const uint high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(i + 1, low, high) && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
    }
    return 0;
}

QString hexByte(uint value)
{
    // For example, 10 gives "a", then "A", then "0A".
    return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace

Path Path::fromNative(QByteArray bytes)
{
    return Path(std::move(bytes));
}

Path Path::fromText(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::optional<uchar> held = heldByte(text, i);
        if (!held)
            continue;
        // The text before the held unit is encoded in one piece, and a surrogate pair inside it
        // stays whole because heldByte never takes a low surrogate that follows a high one.
        bytes += QStringView(text).mid(start, i - start).toUtf8();
        bytes += char(*held);
        start = i + 1;
    }
    bytes += QStringView(text).mid(start).toUtf8();
    return Path(std::move(bytes));
}

Path Path::operator/(const Path &below) const
{
    if (isEmpty())
        return below;
    if (below.isEmpty())
        return *this;
    // This keeps the root from doubling its separator: "/" joined with "a" gives "/a".
    if (m_bytes.endsWith('/'))
        return Path(m_bytes + below.m_bytes);
    return Path(m_bytes + '/' + below.m_bytes);
}

Path Path::folder() const
{
    const qsizetype slash = m_bytes.lastIndexOf('/');
    if (slash < 0)
        return Path();
    // A slash at index 0 keeps the "/" itself, so "/a" gives "/" rather than an empty path.
    return Path(m_bytes.left(slash == 0 ? 1 : slash));
}

Path Path::fileName() const
{
    // With no slash, lastIndexOf gives -1, so mid(0) returns the whole name.
    return Path(m_bytes.mid(m_bytes.lastIndexOf('/') + 1));
}

QList<Path> Path::names() const
{
    QList<Path> names;
    for (const QByteArray &name : m_bytes.split('/')) {
        if (!name.isEmpty())
            names.append(Path(name));
    }
    return names;
}

Path Path::withoutLastCharacters(int count) const
{
    // The starts of the characters, walked from the front: a sequence is
    // only known to be valid from its lead byte.
    QList<qsizetype> starts;
    for (qsizetype i = 0; i < m_bytes.size();) {
        starts.append(i);
        // A stray byte advances by one and counts as one character. For example, "a", 0xE4, C3 A9
        // gives starts 0, 1, 2, and a count of 1 leaves "a" and 0xE4.
        i += std::max<qsizetype>(1, validSequenceAt(m_bytes, i));
    }
    if (count >= starts.size())
        return Path();
    return Path(m_bytes.left(starts.at(starts.size() - count)));
}

bool Path::isValidUtf8() const
{
    for (qsizetype i = 0; i < m_bytes.size();) {
        const qsizetype length = validSequenceAt(m_bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

QString Path::text() const
{
    QString text;
    text.reserve(m_bytes.size());
    qsizetype i = 0;
    while (i < m_bytes.size()) {
        const qsizetype start = i;
        qsizetype length = 0;
        // Each run of valid sequences is decoded in one call and stops at the first stray byte.
        while (i < m_bytes.size() && (length = validSequenceAt(m_bytes, i)) > 0)
            i += length;
        if (i > start)
            text += QString::fromUtf8(m_bytes.constData() + start, i - start);
        if (i < m_bytes.size()) {
            // For example, a stray 0xE4 becomes U+DCE4, which heldByte reads back as 0xE4.
            text += QChar(char16_t(kHeldBytes + uchar(m_bytes.at(i))));
            ++i;
        }
    }
    return text;
}

QString Path::shown() const
{
    QString shown;
    shown.reserve(m_bytes.size());
    for (qsizetype i = 0; i < m_bytes.size();) {
        const qsizetype length = validSequenceAt(m_bytes, i);
        if (length == 0) {
            // A stray 0xE4 is shown as the four characters "\xE4", so it cannot be mistaken for a
            // character.
            shown += QLatin1String("\\x") + hexByte(uchar(m_bytes.at(i)));
            ++i;
            continue;
        }
        const QString character = QString::fromUtf8(m_bytes.constData() + i, length);
        i += length;
        if (character == QLatin1String("\n"))
            shown += QLatin1String("\\n");
        else if (character == QLatin1String("\t"))
            shown += QLatin1String("\\t");
        else if (character.size() == 1 && character.at(0).category() == QChar::Other_Control)
            shown += QLatin1String("\\x") + hexByte(character.at(0).unicode());
        else
            shown += character;
    }
    return shown;
}

} // namespace filepath
