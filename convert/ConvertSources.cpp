#include "ConvertSources.h"

#include "ConversionRules.h"
#include "FilePath.h"

#include <QCollator>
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
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace convert {
namespace {

QString hexByte(uint value)
{
    return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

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

// The picture extensions of the window's file list, regardless of case.
bool hasPictureExtension(const QByteArray &name)
{
    for (const char *extension : {".jpg", ".jpeg", ".gif", ".bmp"}) {
        const qsizetype length = qsizetype(qstrlen(extension));
        if (name.size() > length && qstrnicmp(name.constData() + name.size() - length, extension, length) == 0)
            return true;
    }
    return false;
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
};

class Walker {
public:
    explicit Walker(const SourceWalk &walk) : m_walk(walk)
    {
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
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
            takePicture(folder, QString(), QFileInfo(absolute).fileName(), native);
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
            walkTree(path, absolute, native);
        } else {
            refuse(path, notConvertibleKind(given.st_mode));
        }
    }

    Sources result() { return std::move(m_sources); }

private:
    struct Folder {
        QByteArray native; // the full path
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
        struct stat folder {};
        const QByteArray subfolder = filepath::nativeBytes(batch::joinPath(root, m_walk.subfolderName));
        if (::lstat(subfolder.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return QString();
        if (link.st_uid == ::geteuid()
            || (::stat(filepath::nativeBytes(root).constData(), &folder) == 0 && link.st_uid == folder.st_uid))
            return QString();
        return QStringLiteral("its output folder \"%1\" is a link another user put there, which nothing is written "
                              "through")
            .arg(shownName(m_walk.subfolderName));
    }

    void refuse(const QString &path, const QString &reason)
    {
        m_sources.refused.append({shownName(path), reason, path});
    }

    void takePicture(const QString &root, const QString &below, const QString &name, const QByteArray &native)
    {
        if (m_taken.contains(native))
            return;
        m_taken.insert(native);
        m_sources.pictures.append({root, below, name});
    }

    void walkTree(const QString &given, const QString &root, const QByteArray &native)
    {
        std::vector<Folder> stack{{native, QString(), true}};
        bool isRoot = true;
        while (!stack.empty()) {
            Folder folder = std::move(stack.back());
            stack.pop_back();
            std::vector<Folder> subfolders = readFolder(isRoot ? given : QString(), root, folder, isRoot);
            isRoot = false;
            // Depth first, in the folder list's order.
            std::move(subfolders.rbegin(), subfolders.rend(), std::back_inserter(stack));
        }
    }

    // Takes the pictures of folder and returns its subfolders to walk, in order.
    std::vector<Folder> readFolder(const QString &given, const QString &root, const Folder &folder, bool isRoot)
    {
        const QString shown = given.isEmpty() ? filepath::fromNative(folder.native) : given;
        if (folder.native.size() >= PATH_MAX) {
            refuse(shown, pathTooLong(folder.native.size()));
            return {};
        }
        // Below the root a link is never followed, even one put in place of
        // the folder after it was listed.
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isRoot ? 0 : O_NOFOLLOW);
        const int fd = ::open(folder.native.constData(), flags);
        if (fd < 0) {
            refuse(shown, QStringLiteral("the folder cannot be read: %1").arg(systemReason(errno)));
            return {};
        }
        const std::unique_ptr<DIR, int (*)(DIR *)> directory(::fdopendir(fd), ::closedir);
        if (!directory) {
            ::close(fd);
            refuse(shown, QStringLiteral("the folder cannot be read: %1").arg(systemReason(errno)));
            return {};
        }
        struct stat self {};
        if (::fstat(fd, &self) == 0) {
            // A folder mounted inside itself would be walked for ever.
            if (!m_visited.insert(FileId{self.st_dev, self.st_ino}).second)
                return {};
            if (!isRoot && m_into && *m_into == FileId{self.st_dev, self.st_ino})
                return {};
        }
        std::vector<Entry> pictures;
        std::vector<Entry> subfolders;
        errno = 0;
        while (const dirent *entry = ::readdir(directory.get())) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat status {};
                if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : S_ISLNK(status.st_mode) ? DT_LNK : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                if (m_walk.recursive && !(isRoot && isSubfolderOutput(name)))
                    subfolders.push_back({name, filepath::fromNative(name)});
                continue;
            }
            if ((type != DT_REG && type != DT_LNK) || !hasPictureExtension(name)) {
                otherFile(folder, root, name);
                continue;
            }
            if (m_walk.output == batch::Output::Beside && isBesideOutput(name))
                continue;
            if (type == DT_LNK) {
                // A link to a picture is read; a link to anything else is not one.
                struct stat target {};
                if (::fstatat(fd, entry->d_name, &target, 0) != 0 || !S_ISREG(target.st_mode)) {
                    otherFile(folder, root, name);
                    continue;
                }
            }
            pictures.push_back({name, filepath::fromNative(name)});
        }
        sortByName(pictures);
        sortByName(subfolders);

        const QByteArray prefix = folder.native.endsWith('/') ? folder.native : folder.native + '/';
        const QString folderPath = folder.below.isEmpty() ? root : batch::joinPath(root, folder.below);
        for (const Entry &picture : pictures) {
            const QByteArray native = prefix + picture.bytes;
            const QString shownPath = batch::joinPath(folderPath, picture.name);
            if (!folder.validName)
                refuse(shownPath, folderNotUtf8());
            else if (native.size() >= PATH_MAX)
                refuse(shownPath, pathTooLong(native.size()));
            else
                takePicture(root, folder.below, picture.name, native);
        }
        std::vector<Folder> next;
        next.reserve(subfolders.size());
        for (Entry &subfolder : subfolders) {
            next.push_back({prefix + subfolder.bytes,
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

    void sortByName(std::vector<Entry> &entries) const
    {
        std::sort(entries.begin(), entries.end(), [this](const Entry &a, const Entry &b) {
            const int order = m_collator.compare(a.name, b.name);
            return order != 0 ? order < 0 : a.bytes < b.bytes;
        });
    }

    const SourceWalk &m_walk;
    QCollator m_collator;
    std::optional<FileId> m_into;
    std::set<FileId> m_visited;
    QSet<QByteArray> m_taken;
    Sources m_sources;
};

} // namespace

QString shownName(const QString &name)
{
    QString shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar character = name.at(i);
        if (const std::optional<uchar> held = filepath::heldByte(name, i))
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
