#include "PictureFiles.h"

#include "Descriptor.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::vector<FolderEntry> listFolder(int folder)
{
    std::vector<std::pair<QString, FolderEntry>> entries; // by the text people read
    // A descriptor of its own: closedir closes it.
    filepath::Descriptor opened(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.isOpen())
        return {};
    const std::unique_ptr<DIR, int (*)(DIR *)> directory(::fdopendir(opened.get()), ::closedir);
    if (!directory)
        return {};
    const int own = opened.release();
    while (const dirent *entry = ::readdir(directory.get())) {
        const QByteArray bytes(entry->d_name);
        if (bytes == "." || bytes == "..")
            continue;
        FolderEntry listed;
        listed.name = filepath::Path::fromNative(bytes);
        struct stat self {};
        if (::fstatat(own, entry->d_name, &self, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        listed.isLink = S_ISLNK(self.st_mode);
        listed.linkOwner = self.st_uid;
        struct stat reached = self;
        // Follows links; only the entry's metadata is read, the file is not opened.
        if (listed.isLink && ::fstatat(own, entry->d_name, &reached, 0) != 0)
            reached.st_mode = 0; // leads nowhere
        listed.kind = S_ISREG(reached.st_mode)   ? FolderEntry::Kind::File
                      : S_ISDIR(reached.st_mode) ? FolderEntry::Kind::Folder
                                                 : FolderEntry::Kind::Other;
        listed.owner = reached.st_uid;
        listed.device = reached.st_dev;
        listed.inode = reached.st_ino;
        QString readAs = listed.name.text();
        entries.emplace_back(std::move(readAs), std::move(listed));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(), [&collator](const auto &a, const auto &b) {
        const int order = collator.compare(a.first, b.first);
        return order != 0 ? order < 0 : a.second.name < b.second.name;
    });
    std::vector<FolderEntry> listed;
    listed.reserve(entries.size());
    for (auto &entry : entries)
        listed.push_back(std::move(entry.second));
    return listed;
}

// Read from the folder itself rather than through QDir: QDir leaves out a name
// that is not valid UTF-8 (it cannot find the file again under the decoded
// name), and it counts a link to a FIFO or device as a file.
std::vector<FolderEntry> pictureFiles(const filepath::Path &folder)
{
    std::vector<FolderEntry> pictures;
    const filepath::Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isOpen())
        return pictures;
    for (FolderEntry &entry : listFolder(fd.get())) {
        if (entry.kind == FolderEntry::Kind::File && matchesPattern(entry.name.native(), PicturePattern))
            pictures.push_back(std::move(entry));
    }
    return pictures;
}

QLatin1StringView newerPictureExtension(QByteArrayView name)
{
    for (const QLatin1StringView extension : kNewerPictureExtensions) {
        if (name.size() > extension.size()
            && qstrnicmp(name.data() + name.size() - extension.size(), extension.data(), extension.size()) == 0)
            return extension;
    }
    return QLatin1StringView();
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
