#include "PictureFiles.h"

#include "FilePath.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace batch {

// On the bytes: Qt's wildcard matching finds nothing in a name that is not
// valid UTF-8.
bool matchesPattern(const QByteArray &name, QLatin1String pattern)
{
    for (const QByteArray &kind : QByteArray(pattern.data(), pattern.size()).split(';')) {
        // Every kind is "*" and an extension.
        const QByteArray extension = kind.mid(1);
        if (name.size() > extension.size()
            && qstrnicmp(name.constData() + name.size() - extension.size(), extension.data(), extension.size()) == 0)
            return true;
    }
    return false;
}

// Read from the folder itself rather than through QDir: QDir leaves out a name
// that is not valid UTF-8 (it cannot find the file again under the decoded
// name), and it counts a link to a FIFO or device as a file.
QStringList pictureFileNames(const QString &folder)
{
    QStringList names;
    const std::unique_ptr<DIR, int (*)(DIR *)> directory(opendir(filepath::nativeBytes(folder).constData()), closedir);
    if (!directory)
        return names;
    const int folderFd = dirfd(directory.get());
    while (const dirent *entry = readdir(directory.get())) {
        struct stat status {};
        // Follows links; only the entry's metadata is read, the file is not opened.
        if (fstatat(folderFd, entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode))
            continue;
        const QByteArray bytes(entry->d_name);
        if (matchesPattern(bytes, PicturePattern))
            names << filepath::fromNative(bytes);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

QStringList subfolderNames(const QString &folder)
{
    QStringList names;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllDirs | QDir::NoDotAndDotDot,
                                                             QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo &entry : entries) {
        // QDir counts a link to a FIFO or a device among the folders; only what leads to a folder is one.
        if (entry.isDir())
            names << entry.fileName();
    }
    return names;
}

} // namespace batch
