#include "FilePath.h"

#include <system_error>

namespace filepath {
namespace {

constexpr char16_t kHeldBytes = 0xDC00;

// The length of the valid UTF-8 sequence at bytes[i], or 0 when none starts there.
qsizetype validSequenceAt(const QByteArray &bytes, qsizetype i)
{
    const auto byte = [&](qsizetype at) { return at < bytes.size() ? uint(uchar(bytes.at(at))) : 0u; };
    const auto continuation = [&](qsizetype at, uint low = 0x80, uint high = 0xBF) {
        return byte(at) >= low && byte(at) <= high;
    };
    const uint lead = byte(i);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // No overlong forms, no surrogates.
        const uint low = lead == 0xE0 ? 0xA0 : 0x80;
        const uint high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(i + 1, low, high) && continuation(i + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const uint low = lead == 0xF0 ? 0x90 : 0x80;
        const uint high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(i + 1, low, high) && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
    }
    return 0;
}

QString hexByte(uint value)
{
    return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace

std::optional<uchar> heldByte(const QString &name, qsizetype i)
{
    const char16_t unit = name.at(i).unicode();
    // A low surrogate that ends a pair is part of a character, not a held byte.
    if (unit < kHeldBytes + 0x80 || unit > kHeldBytes + 0xFF || (i > 0 && name.at(i - 1).isHighSurrogate()))
        return std::nullopt;
    return uchar(unit - kHeldBytes);
}

bool holdsStrayBytes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (heldByte(name, i))
            return true;
    }
    return false;
}

QByteArray nativeBytes(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const std::optional<uchar> held = heldByte(name, i);
        if (!held)
            continue;
        bytes += QStringView(name).mid(start, i - start).toUtf8();
        bytes += char(*held);
        start = i + 1;
    }
    bytes += QStringView(name).mid(start).toUtf8();
    return bytes;
}

std::filesystem::path native(const QString &name)
{
    const QByteArray bytes = nativeBytes(name);
    return std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size())));
}

QString fromNative(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype start = i;
        qsizetype length = 0;
        while (i < bytes.size() && (length = validSequenceAt(bytes, i)) > 0)
            i += length;
        if (i > start)
            name += QString::fromUtf8(bytes.constData() + start, i - start);
        if (i < bytes.size()) {
            name += QChar(char16_t(kHeldBytes + uchar(bytes.at(i))));
            ++i;
        }
    }
    return name;
}

QString shownName(const QString &name)
{
    QString shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar character = name.at(i);
        if (const std::optional<uchar> held = heldByte(name, i))
            shown += QLatin1String("\\x") + hexByte(*held);
        else if (character == QLatin1Char('\n'))
            shown += QLatin1String("\\n");
        else if (character == QLatin1Char('\t'))
            shown += QLatin1String("\\t");
        else if (character.category() == QChar::Other_Control)
            shown += QLatin1String("\\x") + hexByte(character.unicode());
        else
            shown += character;
    }
    return shown;
}

bool sameFile(const QString &a, const QString &b)
{
    std::error_code error;
    return std::filesystem::equivalent(native(a), native(b), error) && !error;
}

} // namespace filepath
