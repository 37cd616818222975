/*
 * Converts file names between Qt text and the bytes the file system takes by passing them through
 * Path, which owns the actual encoding. heldByte recognises a lone low surrogate in U+DC80 to
 * U+DCFF as one raw byte, and holdsStrayBytes scans a whole name with it.
 */
#include "FilePath.h"

#include "Path.h"

#include <system_error>

namespace filepath {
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
    return Path::fromText(name).native();
}

std::filesystem::path native(const QString &name)
{
    const QByteArray bytes = nativeBytes(name);
    // The length is passed explicitly so every byte of the name reaches the path exactly as
    // produced.
    return std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size())));
}

QString fromNative(const QByteArray &bytes)
{
    return Path::fromNative(bytes).text();
}

QString shownName(const QString &name)
{
    return Path::fromText(name).shown();
}

bool sameFile(const QString &a, const QString &b)
{
    std::error_code error;
    // When either name reaches no file, equivalent sets error, so the result is false.
    return std::filesystem::equivalent(native(a), native(b), error) && !error;
}

} // namespace filepath
