#include "ConvertSources.h"

#include "ConversionRules.h"
#include "PictureFiles.h"
#include "FilePath.h"
#include "OpenBeneath.h"
#include "PictureFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace convert {
namespace {

QString systemReason(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

QString notConvertibleKind(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO, not a picture or folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a picture or folder");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a picture or folder");
    return QStringLiteral("it is not a picture or folder");
}

QString pathTooLong(qsizetype bytes)
{
    return QStringLiteral("the path is too long for the system (%1 bytes, at most %2)").arg(bytes).arg(PATH_MAX - 1);
}

// Folders are made and checked through Qt, which cannot name them.
QString folderNotUtf8()
{
    return QStringLiteral("the name of a folder on its path is not valid UTF-8, which the batch cannot write into");
}

// The picture extensions of the window's file list and the newer kinds,
// regardless of case.
bool hasPictureExtension(const QByteArray &name)
{
    if (!batch::newerPictureExtension(QByteArrayView(name)).isEmpty())
        return true;
    for (const char *extension : {".jpg", ".jpeg", ".gif", ".bmp"}) {
        const qsizetype length = qsizetype(qstrlen(extension));
        if (name.size() > length && qstrnicmp(name.constData() + name.size() - length, extension, length) == 0)
            return true;
    }
    return false;
}

QString othersLinkNotRead()
{
    return QStringLiteral("it is a link that belongs to another user and leads to a picture that is not theirs, so "
                          "it is not read");
}

// What the beside rule writes; never a source of a folder.
bool isBesideOutput(const QByteArray &name)
{
    return name.endsWith(QByteArrayView(batch::kResizedSuffix.data(), batch::kResizedSuffix.size()));
}

using FileId = std::pair<dev_t, ino_t>;

struct Entry {
    QByteArray bytes;
    QString name;
    FileId id{};                // of the picture the entry leads to
    bool othersLink = false;    // a link of another user to a picture that is not theirs
};

class Walker {
public:
    explicit Walker(const SourceWalk &walk) : m_walk(walk)
    {
        struct stat into {};
        if (walk.output == batch::Output::IntoFolder && !walk.intoFolder.isEmpty()
            && ::stat(filepath::nativeBytes(walk.intoFolder).constData(), &into) == 0)
            m_into = FileId{into.st_dev, into.st_ino};
    }

    void take(const QString &path)
    {
        QString absolute = path;
        if (QFileInfo(path).isRelative()) {
            // The current folder by its own bytes: Qt's name for it is empty
            // when it is deeper than a path can reach.
            const std::unique_ptr<char, void (*)(void *)> current(::getcwd(nullptr, 0), std::free);
            if (!current) {
                refuse(path, systemReason(errno));
                return;
            }
            absolute = batch::joinPath(filepath::fromNative(current.get()), path);
        }
        absolute = QDir::cleanPath(absolute);
        if (filepath::holdsStrayBytes(QFileInfo(absolute).path())) {
            refuse(path, folderNotUtf8());
            return;
        }
        const QByteArray native = filepath::nativeBytes(absolute);
        if (native.size() >= PATH_MAX) {
            refuse(path, pathTooLong(native.size()));
            return;
        }
        // Followed: a path given is taken as given, link or not.
        struct stat given {};
        if (::stat(native.constData(), &given) != 0) {
            refuse(path, errno == ENOENT ? QStringLiteral("there is no such file or folder") : systemReason(errno));
            return;
        }
        if (S_ISREG(given.st_mode)) {
            const QString folder = QFileInfo(absolute).path();
            if (const QString link = subfolderLink(folder); !link.isEmpty()) {
                refuse(path, link);
                return;
            }
            takePicture(folder, QString(), QFileInfo(absolute).fileName(), FileId{given.st_dev, given.st_ino});
        } else if (S_ISDIR(given.st_mode)) {
            if (filepath::holdsStrayBytes(absolute)) {
                refuse(path, folderNotUtf8());
                return;
            }
            if (m_into && *m_into == FileId{given.st_dev, given.st_ino}) {
                refuse(path, QStringLiteral("it is the output folder of --into"));
                return;
            }
            if (const QString link = subfolderLink(absolute); !link.isEmpty()) {
                refuse(path, link);
                return;
            }
            walkTree(path, absolute, native, FileId{given.st_dev, given.st_ino});
        } else {
            refuse(path, notConvertibleKind(given.st_mode));
        }
    }

    Sources result() { return std::move(m_sources); }

private:
    struct Folder {
        QByteArray native; // the full path
        QByteArray belowBytes; // between the root and it, as the root's descriptor reaches it
        QString below;     // between the root and it
        bool validName = true;
    };

    // Under the subfolder rule, why nothing is written below root: its
    // subfolder is a link that neither the user running nor the folder's
    // owner made, so someone else may have put it there to have the pictures
    // written elsewhere (the rule the kernel applies to links in shared
    // folders). Empty when it is not.
    QString subfolderLink(const QString &root) const
    {
        if (m_walk.output != batch::Output::Subfolder)
            return QString();
        struct stat link {};
        const QByteArray subfolder = filepath::nativeBytes(batch::joinPath(root, m_walk.subfolderName));
        if (::lstat(subfolder.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return QString();
        // Only the user's own: the folder's owner could otherwise steer the run's writes.
        if (link.st_uid == ::geteuid())
            return QString();
        return QStringLiteral("its output folder \"%1\" is a link another user put there, which nothing is written "
                              "through")
            .arg(shownName(m_walk.subfolderName));
    }

    void refuse(const QString &path, const QString &reason)
    {
        m_sources.refused.append({shownName(path), reason, path});
    }

    // A picture is taken once, however many names reach it.
    void takePicture(const QString &root, const QString &below, const QString &name, FileId id)
    {
        if (!m_taken.insert(id).second)
            return;
        m_sources.pictures.append({root, below, name});
    }

    void walkTree(const QString &given, const QString &root, const QByteArray &native, FileId rootId)
    {
        // The folders below are opened from this one, never by their paths again.
        const int rootFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (rootFd < 0) {
            refuse(given, QStringLiteral("the folder cannot be read: %1").arg(systemReason(errno)));
            return;
        }
        const std::unique_ptr<int, void (*)(int *)> closing(new int(rootFd), [](int *fd) {
            ::close(*fd);
            delete fd;
        });
        const qsizetype firstTaken = m_sources.pictures.size();
        m_treeFolders.clear();
        m_treeFolders.insert({rootId, root});
        std::vector<Folder> stack{{native, QByteArray(), QString(), true}};
        bool isRoot = true;
        while (!stack.empty()) {
            Folder folder = std::move(stack.back());
            stack.pop_back();
            std::vector<Folder> subfolders = readFolder(isRoot ? given : QString(), root, rootFd, folder, isRoot);
            isRoot = false;
            // Depth first, in the folder list's order.
            std::move(subfolders.rbegin(), subfolders.rend(), std::back_inserter(stack));
        }
        // The user's own link at the subfolder's name into the tree would
        // have outputs replace the tree's own pictures: nothing of it is taken.
        if (const std::optional<QString> inTree = outputFolderInTree(rootFd)) {
            m_sources.pictures.remove(firstTaken, m_sources.pictures.size() - firstTaken);
            refuse(given, QStringLiteral("its output folder \"%1\" is the folder \"%2\" of the pictures being "
                                         "converted, whose pictures its outputs would replace")
                              .arg(shownName(batch::joinPath(root, m_walk.subfolderName)), shownName(*inTree)));
        }
    }

    // Under the subfolder rule, the folder of this tree that the output
    // folder is by identity, if it is one.
    std::optional<QString> outputFolderInTree(int rootFd) const
    {
        if (m_walk.output != batch::Output::Subfolder || m_walk.subfolderName.isEmpty())
            return std::nullopt;
        struct stat output {};
        if (::fstatat(rootFd, filepath::nativeBytes(m_walk.subfolderName).constData(), &output, 0) != 0)
            return std::nullopt;
        const auto found = m_treeFolders.find(FileId{output.st_dev, output.st_ino});
        if (found == m_treeFolders.end())
            return std::nullopt;
        return found->second;
    }

    // Takes the pictures of folder and returns its subfolders to walk, in order.
    std::vector<Folder> readFolder(const QString &given, const QString &root, int rootFd, const Folder &folder,
                                   bool isRoot)
    {
        const QString shown = given.isEmpty() ? filepath::fromNative(folder.native) : given;
        if (folder.native.size() >= PATH_MAX) {
            refuse(shown, pathTooLong(folder.native.size()));
            return {};
        }
        // Below the root a link is never followed, even one put in place of
        // a folder on the way after it was listed.
        const int fd = filepath::openBeneath(rootFd, folder.belowBytes, O_RDONLY | O_DIRECTORY);
        if (fd < 0) {
            refuse(shown, QStringLiteral("the folder cannot be read: %1").arg(systemReason(errno)));
            return {};
        }
        const std::unique_ptr<int, void (*)(int *)> closing(new int(fd), [](int *open) {
            ::close(*open);
            delete open;
        });
        struct stat self {};
        if (::fstat(fd, &self) == 0) {
            // A folder mounted inside itself would be walked for ever.
            if (!m_visited.insert(FileId{self.st_dev, self.st_ino}).second)
                return {};
            if (!isRoot && m_into && *m_into == FileId{self.st_dev, self.st_ino})
                return {};
            m_treeFolders.insert({FileId{self.st_dev, self.st_ino},
                                  folder.below.isEmpty() ? root : batch::joinPath(root, folder.below)});
        }
        // In the lister's order, so pictures and subfolders each keep it.
        std::vector<Entry> pictures;
        std::vector<Entry> subfolders;
        for (const batch::FolderEntry &entry : batch::listFolder(fd)) {
            using Kind = batch::FolderEntry::Kind;
            if (entry.kind == Kind::Folder) {
                // A link to a folder is never followed.
                if (!entry.isLink && m_walk.recursive && !(isRoot && isSubfolderOutput(entry.bytes)))
                    subfolders.push_back({entry.bytes, entry.name});
                continue;
            }
            // A link to a picture is read; a link to anything else is not one.
            if (entry.kind != Kind::File || !hasPictureExtension(entry.bytes)) {
                otherFile(folder, root, entry.bytes);
                continue;
            }
            if (m_walk.output == batch::Output::Beside && isBesideOutput(entry.bytes))
                continue;
            // Read only when it is the user's own or its owner owns the
            // picture too: another user's link to what they cannot read is refused.
            const bool othersLink = entry.isLink && entry.linkOwner != ::geteuid() && entry.linkOwner != entry.owner;
            pictures.push_back({entry.bytes, entry.name, FileId{entry.device, entry.inode}, othersLink});
        }

        const QByteArray prefix = folder.native.endsWith('/') ? folder.native : folder.native + '/';
        const QString folderPath = folder.below.isEmpty() ? root : batch::joinPath(root, folder.below);
        for (const Entry &picture : pictures) {
            const QByteArray native = prefix + picture.bytes;
            const QString shownPath = batch::joinPath(folderPath, picture.name);
            if (!folder.validName)
                refuse(shownPath, folderNotUtf8());
            else if (native.size() >= PATH_MAX)
                refuse(shownPath, pathTooLong(native.size()));
            else if (picture.othersLink)
                refuse(shownPath, othersLinkNotRead());
            else
                takePicture(root, folder.below, picture.name, picture.id);
        }
        std::vector<Folder> next;
        next.reserve(subfolders.size());
        for (Entry &subfolder : subfolders) {
            next.push_back({prefix + subfolder.bytes,
                            folder.belowBytes.isEmpty() ? subfolder.bytes : folder.belowBytes + '/' + subfolder.bytes,
                            folder.below.isEmpty() ? subfolder.name : folder.below + QLatin1Char('/') + subfolder.name,
                            folder.validName && !filepath::holdsStrayBytes(subfolder.name)});
        }
        return next;
    }

    void otherFile(const Folder &folder, const QString &root, const QByteArray &name)
    {
        ++m_sources.otherFiles;
        if (m_walk.nameOtherFiles) {
            const QString folderPath = folder.below.isEmpty() ? root : batch::joinPath(root, folder.below);
            m_sources.otherFileNames.append(shownName(batch::joinPath(folderPath, filepath::fromNative(name))));
        }
    }

    bool isSubfolderOutput(const QByteArray &name) const
    {
        return m_walk.output == batch::Output::Subfolder && name == m_walk.subfolderName.toUtf8();
    }

    const SourceWalk &m_walk;
    std::optional<FileId> m_into;
    std::set<FileId> m_visited;
    std::map<FileId, QString> m_treeFolders; // the folders of the tree being walked, as shown
    std::set<FileId> m_taken;
    Sources m_sources;
};

} // namespace

Sources collectPictures(const QStringList &paths, const SourceWalk &walk)
{
    return collectPictures(paths, [] { return std::optional<QString>(); }, walk);
}

Sources collectPictures(const QStringList &paths, const std::function<std::optional<QString>()> &next,
                        const SourceWalk &walk)
{
    Walker walker(walk);
    for (const QString &path : paths)
        walker.take(path);
    while (const std::optional<QString> path = next())
        walker.take(*path);
    return walker.result();
}

} // namespace convert
