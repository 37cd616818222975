#pragma once
// File names as the file system takes them. Every place that hands a name to
// the file system outside Qt converts it here, so that two places never see
// two different files under one name.
//
// A name is text, and the file system's names are bytes, mostly UTF-8. So
// that a file whose name is not valid UTF-8 can still be named, each byte
// that is not part of valid UTF-8 is held in the text as the lone surrogate
// U+DC80 + byte (fromNative), and turned back into that byte (native). Qt's
// own conversion (QFile::encodeName) would turn it into another name.

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <optional>

namespace filepath {

// A byte held in text: U+DC80 + byte for the bytes 0x80 to 0xFF.
inline constexpr char16_t kHeldBytes = 0xDC00;

// The name in the bytes the file system knows it by: UTF-8, each held byte as itself.
QByteArray nativeBytes(const QString &name);
std::filesystem::path native(const QString &name);

// The name for bytes the file system gives: valid UTF-8 decoded, every other byte held.
QString fromNative(const QByteArray &bytes);

// The byte held at name[i], if one is.
std::optional<uchar> heldByte(const QString &name, qsizetype i);

// Whether name holds a byte that is not part of valid UTF-8.
bool holdsStrayBytes(const QString &name);

// name for people: each held byte as \xFF, control characters as \n, \t or
// \x1B, so a line stays one line. The one place a file name is shown.
QString shownName(const QString &name);

// Whether both names reach the same existing file, through symbolic or hard
// links, "." and "..", or doubled separators. A name that reaches no file is
// the same as nothing.
bool sameFile(const QString &a, const QString &b);

} // namespace filepath
