#include "PictureSources.h"

#include "BatchEngine.h"

#include "BatchMessages.h"
#include "FilePath.h"
#include "OpenBeneath.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {
namespace {

// Folders kept open at most; one needed again after this many others is
// opened again from the folder the run was given.
constexpr int kMostSourceFoldersKept = 64;

bool descriptorsShownAsFiles()
{
    static const bool shown = ::access("/proc/self/fd", X_OK) == 0;
    return shown;
}

QString descriptorName(int fd)
{
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

int openFolderAt(int at, const QByteArray &name, int flags)
{
    int fd = -1;
    do {
        fd = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}


} // namespace

struct PictureSources::Folder {
    Folder() = default;
    ~Folder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    int fd = -1;
    // A folder below the root is not a folder now, or a link stands in its place.
    bool replaced = false;
};

OpenPicture::~OpenPicture()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString OpenPicture::withPath(const QString &text) const
{
    if (m_handedOut == m_path)
        return text;
    QString mended = text;
    for (qsizetype at = mended.indexOf(m_handedOut); at >= 0; at = mended.indexOf(m_handedOut, at)) {
        const qsizetype end = at + m_handedOut.size();
        // The number must end there: descriptor 1 is not descriptor 12.
        if (end < mended.size() && mended.at(end).isDigit()) {
            at = end;
            continue;
        }
        mended.replace(at, m_handedOut.size(), m_path);
        at += m_path.size();
    }
    return mended;
}

bool OpenPicture::identity(dev_t &device, ino_t &inode) const
{
    struct stat status {};
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0)
        return false;
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

std::shared_ptr<const PictureSources::Folder> PictureSources::folder(const Picture &picture)
{
    const QString key = picture.folder();
    std::lock_guard locker(m_lock);
    if (const auto found = m_kept.find(key); found != m_kept.end()) {
        found->lastUse = ++m_uses;
        return found->folder;
    }
    // The folder given is taken as given, a link there followed, and opened
    // once for the whole batch: a folder renamed and replaced by a link
    // meanwhile redirects none of the folders below it.
    std::shared_ptr<const Folder> &root = m_roots[picture.root];
    if (!root) {
        auto given = std::make_shared<Folder>();
        given->fd = openFolderAt(AT_FDCWD, filepath::nativeBytes(picture.root), 0);
        root = std::move(given);
    }
    if (picture.below.isEmpty())
        return root;
    auto opened = std::make_shared<Folder>();
    if (root->fd >= 0) {
        opened->fd = filepath::openBeneath(root->fd, filepath::nativeBytes(picture.below), O_RDONLY | O_DIRECTORY);
        // Deliberate: a link, or a way out, where the walk found a folder.
        opened->replaced = opened->fd < 0 && (errno == ELOOP || errno == EXDEV || errno == ENOTDIR);
    }
    if (m_kept.size() >= kMostSourceFoldersKept) {
        // A picture still open keeps its own descriptor; the folder may go.
        const auto oldest = std::min_element(m_kept.begin(), m_kept.end(),
                                             [](const Kept &a, const Kept &b) { return a.lastUse < b.lastUse; });
        m_kept.erase(oldest);
    }
    m_kept.insert(key, {opened, ++m_uses});
    return opened;
}

std::shared_ptr<const OpenPicture> PictureSources::open(const Picture &picture)
{
    auto opened = std::make_shared<OpenPicture>();
    opened->m_path = picture.source();
    opened->m_handedOut = opened->m_path;
    const std::shared_ptr<const Folder> where = folder(picture);
    if (where->replaced) {
        opened->m_refusal = batch::messages::folderReplacedByLink(opened->m_path);
        return opened;
    }
    // A folder that cannot be opened (gone, unreadable) is left to the
    // measurement, which tells why in its own words.
    if (where->fd < 0 || !descriptorsShownAsFiles())
        return opened;
    opened->m_folder = where;
    const QByteArray name = filepath::nativeBytes(picture.name);
    // What cannot be opened here is handed out as the name in the open
    // folder, so the measurement tells why in its own words.
    const QString inFolder = descriptorName(where->fd) + QLatin1Char('/') + picture.name;
    struct stat seen {};
    if (::fstatat(where->fd, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        opened->m_handedOut = inFolder;
        return opened;
    }
    const bool link = S_ISLNK(seen.st_mode);
    struct stat reached {};
    if (link && (::fstatat(where->fd, name.constData(), &reached, 0) != 0 || !S_ISREG(reached.st_mode))) {
        opened->m_refusal = batch::messages::pictureChangedWhileOpened(opened->m_path);
        return opened;
    }
    // Only a picture is opened: opening a device or a FIFO may itself do something.
    if (!link && !S_ISREG(seen.st_mode)) {
        opened->m_handedOut = inFolder;
        return opened;
    }
    const int fd = ::openat(where->fd, name.constData(),
                            O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (errno == ELOOP)
            opened->m_refusal = batch::messages::pictureChangedWhileOpened(opened->m_path);
        else
            opened->m_handedOut = inFolder;
        return opened;
    }
    opened->m_fd = fd;
    struct stat file {};
    struct stat again {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)
        || ::fstatat(where->fd, name.constData(), &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_ino != seen.st_ino
        || again.st_dev != seen.st_dev || again.st_uid != seen.st_uid) {
        opened->m_refusal = batch::messages::pictureChangedWhileOpened(opened->m_path);
        return opened;
    }
    // Judged on the file opened, so a link turned meanwhile is judged where it leads now.
    if (link && seen.st_uid != ::geteuid() && seen.st_uid != file.st_uid) {
        opened->m_refusal = batch::messages::linkedPictureNotRead(opened->m_path);
        return opened;
    }
    opened->m_handedOut = descriptorName(fd);
    return opened;
}

} // namespace batch
