#pragma once
// Writing a test's input files.

#include <QByteArray>
#include <QString>

// Makes bytes the whole contents of path, making its folder when missing;
// false when the file could not be written in full. Wrap in QVERIFY, so that
// a fixture that is not there fails the test where it was made.
[[nodiscard]] bool writeFile(const QString &path, const QByteArray &bytes);
