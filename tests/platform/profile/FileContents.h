#pragma once
// A file's bytes as they lie on disk, to compare a profile file after a write.

#include <QByteArray>
#include <QFile>
#include <QString>

// The whole file; empty when it cannot be read, which a comparison then shows.
inline QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
