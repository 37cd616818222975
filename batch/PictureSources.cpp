#include "PictureSources.h"

#include "BatchEngine.h"

#include "BatchMessages.h"
#include "OpenBeneath.h"
#include "PictureLoader.h"
#include "SourceFile.h"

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

filepath::Path descriptorName(int fd)
{
    return filepath::Path::fromNative("/proc/self/fd/" + QByteArray::number(fd));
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
    filepath::Descriptor fd;
    // A folder below the root is not a folder now, or a link stands in its place.
    bool replaced = false;
};

bool OpenPicture::identity(dev_t &device, ino_t &inode) const
{
    struct stat status {};
    if (!m_fd.isOpen() || ::fstat(m_fd.get(), &status) != 0)
        return false;
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

std::shared_ptr<const PictureSources::Folder> PictureSources::folder(const Picture &picture)
{
    const filepath::Path key = picture.folder();
    std::unique_lock locker(m_lock);
    if (picture.below.isEmpty())
        return givenFolder(picture.root, locker);
    for (;;) {
        if (const auto found = m_kept.find(key); found != m_kept.end()) {
            found->lastUse = ++m_uses;
            return found->folder;
        }
        if (!m_opening.contains(key))
            break;
        m_openingEnded.wait(locker);
    }
    // This caller opens it; a caller of the same folder waits until it is kept.
    m_opening.insert(key);
    std::shared_ptr<Folder> opened;
    try {
        const std::shared_ptr<const Folder> root = givenFolder(picture.root, locker);
        locker.unlock();
        opened = std::make_shared<Folder>();
        if (root->fd.isOpen()) {
            opened->fd.reset(filepath::openBeneath(root->fd.get(), picture.below.native(), O_RDONLY | O_DIRECTORY));
            // Deliberate: a link, or a way out, where the walk found a folder.
            opened->replaced = !opened->fd.isOpen() && (errno == ELOOP || errno == EXDEV || errno == ENOTDIR);
        }
        locker.lock();
        if (m_kept.size() >= kMostSourceFoldersKept) {
            // A picture still open keeps its own descriptor; the folder may go.
            const auto oldest = std::min_element(m_kept.begin(), m_kept.end(),
                                                 [](const Kept &a, const Kept &b) { return a.lastUse < b.lastUse; });
            m_kept.erase(oldest);
        }
        m_kept.insert(key, {opened, ++m_uses});
    } catch (...) {
        if (!locker.owns_lock())
            locker.lock();
        m_opening.remove(key);
        m_openingEnded.notify_all();
        throw;
    }
    m_opening.remove(key);
    m_openingEnded.notify_all();
    return opened;
}

// The folder given is taken as given, a link there followed, and opened once
// for the whole batch: a folder renamed and replaced by a link meanwhile
// redirects none of the folders below it. Called and left with the lock held.
std::shared_ptr<const PictureSources::Folder> PictureSources::givenFolder(const filepath::Path &root,
                                                                          std::unique_lock<std::mutex> &locker)
{
    for (;;) {
        if (const auto found = m_roots.constFind(root); found != m_roots.cend())
            return *found;
        if (!m_openingRoots.contains(root))
            break;
        m_openingEnded.wait(locker);
    }
    m_openingRoots.insert(root);
    locker.unlock();
    std::shared_ptr<Folder> given;
    try {
        given = std::make_shared<Folder>();
        given->fd.reset(openFolderAt(AT_FDCWD, root.native(), 0));
    } catch (...) {
        locker.lock();
        m_openingRoots.remove(root);
        m_openingEnded.notify_all();
        throw;
    }
    locker.lock();
    m_openingRoots.remove(root);
    m_roots.insert(root, given);
    m_openingEnded.notify_all();
    return given;
}

std::shared_ptr<const OpenPicture> PictureSources::open(const Picture &picture)
{
    auto opened = std::make_shared<OpenPicture>();
    const filepath::Path path = picture.source();
    opened->m_handedOut = path;
    opened->m_shown = path.shown();
    const QString &shown = opened->m_shown;
    const std::shared_ptr<const Folder> where = folder(picture);
    if (where->replaced) {
        opened->m_refusal = batch::messages::folderReplacedByLink(shown);
        return opened;
    }
    // A folder that cannot be opened (gone, unreadable) is left to the
    // measurement, which tells why in its own words.
    if (!where->fd.isOpen())
        return opened;
    const char *name = picture.name.c_str();
    // Looked up once by name; what is read afterwards is the file opened.
    struct stat seen {};
    if (::fstatat(where->fd.get(), name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        opened->m_refusal = picture::cannotBeRead(shown, picture::openFailure(errno));
        return opened;
    }
    const bool link = S_ISLNK(seen.st_mode);
    struct stat reached {};
    if (link && (::fstatat(where->fd.get(), name, &reached, 0) != 0 || !S_ISREG(reached.st_mode))) {
        opened->m_refusal = batch::messages::pictureChangedWhileOpened(shown);
        return opened;
    }
    // Only a picture is opened: opening a device or a FIFO may itself do
    // something. Refused by what the one look found, in the measurement's words.
    if (!link && !S_ISREG(seen.st_mode)) {
        opened->m_refusal = picture::cannotBeRead(shown, picture::notARegularFile(seen.st_mode));
        return opened;
    }
    const int fd =
        ::openat(where->fd.get(), name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        opened->m_refusal = errno == ELOOP ? batch::messages::pictureChangedWhileOpened(shown)
                                           : picture::cannotBeRead(shown, picture::openFailure(errno));
        return opened;
    }
    opened->m_fd.reset(fd);
    struct stat file {};
    struct stat again {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)
        || ::fstatat(where->fd.get(), name, &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_ino != seen.st_ino
        || again.st_dev != seen.st_dev || again.st_uid != seen.st_uid) {
        opened->m_refusal = batch::messages::pictureChangedWhileOpened(shown);
        return opened;
    }
    // Judged on the file opened, so a link turned meanwhile is judged where it leads now.
    if (link && seen.st_uid != ::geteuid() && seen.st_uid != file.st_uid) {
        opened->m_refusal = batch::messages::linkedPictureNotRead(shown);
        return opened;
    }
    if (descriptorsShownAsFiles())
        opened->m_handedOut = descriptorName(fd);
    return opened;
}

} // namespace batch
