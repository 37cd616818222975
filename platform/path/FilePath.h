#pragma once
// File names as the file system takes them. Every place that hands a name to
// the file system outside Qt converts it here, so that two places never see
// two different files under one name.

#include <QString>

#include <filesystem>

namespace filepath {

// The name in the bytes the file system knows it by (QFile::encodeName).
std::filesystem::path native(const QString &name);

// Whether both names reach the same existing file, through symbolic or hard
// links, "." and "..", or doubled separators. A name that reaches no file is
// the same as nothing.
bool sameFile(const QString &a, const QString &b);

} // namespace filepath
