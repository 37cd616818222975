#include "ConvertSources.h"

#include "ConversionRules.h"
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
using filepath::Path;

struct Entry {
    Path name;
    FileId id{};             // of the picture the entry leads to
    bool othersLink = false; // a link of another user to a picture that is not theirs
};

// A folder of the tree, as the walk reaches it.
struct Folder {
    Path path;             // the full path
    Path below;            // between the root and it, as the root's descriptor reaches it
    bool validName = true; // every name from the root down is UTF-8
};

// What one folder holds, sorted for the walk, in the lister's order.
struct Listed {
    std::vector<Entry> pictures;
    std::vector<Path> subfolders;
};

class Walker {
public:
    explicit Walker(const SourceWalk &walk) : m_walk(walk)
    {
        struct stat into {};
        if (walk.output == batch::Output::IntoFolder && !walk.intoFolder.isEmpty()
            && ::stat(walk.intoFolder.c_str(), &into) == 0)
            m_into = FileId{into.st_dev, into.st_ino};
    }

    void take(const Path &path)
    {
        Path absolute = path;
        if (!path.isAbsolute()) {
            // The current folder by its own bytes: Qt's name for it is empty
            // when it is deeper than a path can reach.
            const std::unique_ptr<char, void (*)(void *)> current(::getcwd(nullptr, 0), std::free);
            if (!current) {
                refuse(path, systemReason(errno));
                return;
            }
            absolute = Path::fromNative(current.get()) / path;
        }
        // Typed input: "." and ".." are taken out as a person reads them.
        absolute = Path::fromText(QDir::cleanPath(absolute.text()));
        if (!absolute.folder().isValidUtf8()) {
            refuse(path, folderNotUtf8());
            return;
        }
        if (absolute.byteCount() >= PATH_MAX) {
            refuse(path, pathTooLong(absolute.byteCount()));
            return;
        }
        // Followed: a path given is taken as given, link or not.
        struct stat given {};
        if (::stat(absolute.c_str(), &given) != 0) {
            refuse(path, errno == ENOENT ? QStringLiteral("there is no such file or folder") : systemReason(errno));
            return;
        }
        if (S_ISREG(given.st_mode)) {
            const Path folder = absolute.folder();
            if (const QString link = subfolderLink(folder); !link.isEmpty()) {
                refuse(path, link);
                return;
            }
            takePicture(folder, Path(), absolute.fileName(), FileId{given.st_dev, given.st_ino});
        } else if (S_ISDIR(given.st_mode)) {
            if (!absolute.isValidUtf8()) {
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
            walkTree(path, absolute, FileId{given.st_dev, given.st_ino});
        } else {
            refuse(path, notConvertibleKind(given.st_mode));
        }
    }

    Sources result() { return std::move(m_sources); }

private:
    // Under the subfolder rule, why nothing is written below root: its
    // subfolder is a link that neither the user running nor the folder's
    // owner made, so someone else may have put it there to have the pictures
    // written elsewhere (the rule the kernel applies to links in shared
    // folders). Empty when it is not.
    QString subfolderLink(const Path &root) const
    {
        if (m_walk.output != batch::Output::Subfolder)
            return QString();
        struct stat link {};
        if (::lstat((root / m_walk.subfolderName).c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return QString();
        // Only the user's own: the folder's owner could otherwise steer the run's writes.
        if (link.st_uid == ::geteuid())
            return QString();
        return QStringLiteral("its output folder \"%1\" is a link another user put there, which nothing is written "
                              "through")
            .arg(m_walk.subfolderName.shown());
    }

    void refuse(const Path &path, const QString &reason) { m_sources.refused.append({path.shown(), reason, path}); }

    // A picture is taken once, however many names reach it.
    void takePicture(const Path &root, const Path &below, const Path &name, FileId id)
    {
        if (!m_taken.insert(id).second)
            return;
        m_sources.pictures.append({root, below, name, id.first, id.second});
    }

    void walkTree(const Path &given, const Path &root, FileId rootId)
    {
        // The folders below are opened from this one, never by their paths again.
        const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        std::vector<Folder> stack{{root, Path(), true}};
        bool isRoot = true;
        while (!stack.empty()) {
            Folder folder = std::move(stack.back());
            stack.pop_back();
            std::vector<Folder> subfolders = readFolder(isRoot ? given : folder.path, root, rootFd, folder, isRoot);
            isRoot = false;
            // Depth first, in the folder list's order.
            std::move(subfolders.rbegin(), subfolders.rend(), std::back_inserter(stack));
        }
        // The user's own link at the subfolder's name into the tree would
        // have outputs replace the tree's own pictures: nothing of it is taken.
        if (const std::optional<Path> inTree = outputFolderInTree(rootFd)) {
            m_sources.pictures.remove(firstTaken, m_sources.pictures.size() - firstTaken);
            refuse(given, QStringLiteral("its output folder \"%1\" is the folder \"%2\" of the pictures being "
                                         "converted, whose pictures its outputs would replace")
                              .arg((root / m_walk.subfolderName).shown(), inTree->shown()));
        }
    }

    // Under the subfolder rule, the folder of this tree that the output
    // folder is by identity, if it is one.
    std::optional<Path> outputFolderInTree(int rootFd) const
    {
        if (m_walk.output != batch::Output::Subfolder || m_walk.subfolderName.isEmpty())
            return std::nullopt;
        struct stat output {};
        if (::fstatat(rootFd, m_walk.subfolderName.c_str(), &output, 0) != 0)
            return std::nullopt;
        const auto found = m_treeFolders.find(FileId{output.st_dev, output.st_ino});
        if (found == m_treeFolders.end())
            return std::nullopt;
        return found->second;
    }

    // Takes the pictures of folder and returns its subfolders to walk, in
    // order. shown: how a refusal of the folder names it.
    std::vector<Folder> readFolder(const Path &shown, const Path &root, int rootFd, const Folder &folder, bool isRoot)
    {
        if (folder.path.byteCount() >= PATH_MAX) {
            refuse(shown, pathTooLong(folder.path.byteCount()));
            return {};
        }
        // Below the root a link is never followed, even one put in place of
        // a folder on the way after it was listed.
        const int fd = filepath::openBeneath(rootFd, folder.below.native(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) {
            refuse(shown, QStringLiteral("the folder cannot be read: %1").arg(systemReason(errno)));
            return {};
        }
        const std::unique_ptr<int, void (*)(int *)> closing(new int(fd), [](int *open) {
            ::close(*open);
            delete open;
        });
        if (!firstVisit(fd, folder, root, isRoot))
            return {};
        const Listed listed = sortOut(fd, folder, root, isRoot);
        takePictures(listed.pictures, folder, root);
        std::vector<Folder> next;
        next.reserve(listed.subfolders.size());
        for (const Path &subfolder : listed.subfolders)
            next.push_back({folder.path / subfolder, folder.below / subfolder, folder.validName && subfolder.isValidUtf8()});
        return next;
    }

    // Whether the open folder is met for the first time (a folder mounted
    // inside itself would be walked for ever) and is not the output folder
    // of --into; notes it as a folder of the tree.
    bool firstVisit(int fd, const Folder &folder, const Path &root, bool isRoot)
    {
        struct stat self {};
        if (::fstat(fd, &self) != 0)
            return true;
        const FileId id{self.st_dev, self.st_ino};
        if (!m_visited.insert(id).second)
            return false;
        if (!isRoot && m_into && *m_into == id)
            return false;
        m_treeFolders.insert({id, root / folder.below});
        return true;
    }

    // The folder's pictures and the subfolders to walk; the other files counted.
    Listed sortOut(int fd, const Folder &folder, const Path &root, bool isRoot)
    {
        Listed listed;
        for (const batch::FolderEntry &entry : batch::listFolder(fd)) {
            using Kind = batch::FolderEntry::Kind;
            if (entry.kind == Kind::Folder) {
                // A link to a folder is never followed.
                if (!entry.isLink && m_walk.recursive && !(isRoot && isSubfolderOutput(entry.name)))
                    listed.subfolders.push_back(entry.name);
                continue;
            }
            // A link to a picture is read; a link to anything else is not one.
            if (entry.kind != Kind::File || !hasPictureExtension(entry.name.native())) {
                otherFile(folder, root, entry.name);
                continue;
            }
            if (m_walk.output == batch::Output::Beside && isBesideOutput(entry.name.native()))
                continue;
            // Read only when it is the user's own or its owner owns the
            // picture too: another user's link to what they cannot read is refused.
            const bool othersLink = entry.isLink && entry.linkOwner != ::geteuid() && entry.linkOwner != entry.owner;
            listed.pictures.push_back({entry.name, FileId{entry.device, entry.inode}, othersLink});
        }
        return listed;
    }

    void takePictures(const std::vector<Entry> &pictures, const Folder &folder, const Path &root)
    {
        for (const Entry &picture : pictures) {
            const qsizetype bytes = (folder.path / picture.name).byteCount();
            const Path shownPath = root / folder.below / picture.name;
            if (!folder.validName)
                refuse(shownPath, folderNotUtf8());
            else if (bytes >= PATH_MAX)
                refuse(shownPath, pathTooLong(bytes));
            else if (picture.othersLink)
                refuse(shownPath, othersLinkNotRead());
            else
                takePicture(root, folder.below, picture.name, picture.id);
        }
    }

    void otherFile(const Folder &folder, const Path &root, const Path &name)
    {
        ++m_sources.otherFiles;
        if (m_walk.nameOtherFiles)
            m_sources.otherFileNames.append((root / folder.below / name).shown());
    }

    bool isSubfolderOutput(const Path &name) const
    {
        return m_walk.output == batch::Output::Subfolder && name == m_walk.subfolderName;
    }

    const SourceWalk &m_walk;
    std::optional<FileId> m_into;
    std::set<FileId> m_visited;
    std::map<FileId, Path> m_treeFolders; // the folders of the tree being walked
    std::set<FileId> m_taken;
    Sources m_sources;
};

} // namespace

Sources collectPictures(const QStringList &paths, const SourceWalk &walk)
{
    return collectPictures(paths, [] { return std::optional<filepath::Path>(); }, walk);
}

Sources collectPictures(const QStringList &paths, const std::function<std::optional<filepath::Path>()> &next,
                        const SourceWalk &walk)
{
    Walker walker(walk);
    for (const QString &path : paths)
        walker.take(filepath::Path::fromText(path));
    while (const std::optional<filepath::Path> path = next())
        walker.take(*path);
    return walker.result();
}

} // namespace convert
