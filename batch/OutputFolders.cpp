#include "OutputFolders.h"

#include "BatchMessages.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {
namespace {

// Folders kept open at most. A batch over a large tree needs more output
// folders than a process may hold open; one needed again after this many
// others is opened again, relative to its starting folder's path.
constexpr int kMostKeptOpen = 256;

QString errorText(int errorNumber)
{
    if (errorNumber == ENOTDIR)
        return batch::messages::notAFolder();
    return QString::fromStdString(std::generic_category().message(errorNumber));
}

bool descriptorsShownAsFolders()
{
    static const bool shown = ::access("/proc/self/fd", X_OK) == 0;
    return shown;
}

filepath::Path descriptorFolder(int fd)
{
    return filepath::Path::fromNative("/proc/self/fd/" + QByteArray::number(fd));
}

} // namespace

OutputFolder::~OutputFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void OutputFolder::adopt(int fd)
{
    m_fd = fd;
    struct stat status {};
    if (::fstat(fd, &status) == 0) {
        m_device = status.st_dev;
        m_inode = status.st_ino;
    }
    // Checked once. Also answers "read-only file system" for a folder on a read-only mount.
    if (::faccessat(fd, ".", W_OK | X_OK, 0) != 0)
        m_whyNotWritable = errorText(errno);
}

QString OutputFolder::whyUnusable() const
{
    if (!m_whyUnusable.isEmpty())
        return m_whyUnusable;
    if (m_fd >= 0 && !m_whyNotWritable.isEmpty())
        return batch::messages::outputFolderNotWritable(m_path.shown(), m_whyNotWritable);
    return {};
}

filepath::Path OutputFolder::entry(const filepath::Path &name) const
{
    if (m_madeIn)
        return m_madeIn->entry(m_madeAs);
    if (m_fd >= 0 && descriptorsShownAsFolders())
        return descriptorFolder(m_fd) / name;
    return m_path / name;
}

QByteArray OutputFolder::key(const filepath::Path &name) const
{
    if (m_fd >= 0)
        return QByteArray::number(quint64(m_device)) + ':' + QByteArray::number(quint64(m_inode)) + '/' + name.native();
    return (m_path / name).native();
}

std::shared_ptr<const OutputFolder> OutputFolders::open(const filepath::Path &start,
                                                       const QList<filepath::Path> &names, bool make)
{
    std::lock_guard locker(m_lock);
    filepath::Path path = start;
    std::shared_ptr<OutputFolder> folder = cached(path);
    if (!folder) {
        folder = openStart(path);
        keep(folder);
    }
    for (const filepath::Path &name : names) {
        path = path / name;
        std::shared_ptr<OutputFolder> below = cached(path);
        if (!below) {
            below = openBelow(folder, name, make);
            below->m_path = path;
            keep(below);
        }
        folder = std::move(below);
    }
    return folder;
}

std::shared_ptr<OutputFolder> OutputFolders::cached(const filepath::Path &path)
{
    const auto found = m_kept.find(path);
    if (found == m_kept.end())
        return nullptr;
    found->lastUse = ++m_uses;
    return found->folder;
}

void OutputFolders::keep(const std::shared_ptr<OutputFolder> &folder)
{
    if (m_kept.size() >= kMostKeptOpen) {
        // The folder used longest ago; a writer that still holds it keeps it open.
        const auto oldest = std::min_element(m_kept.begin(), m_kept.end(), [](const Kept &a, const Kept &b) {
            return a.lastUse < b.lastUse;
        });
        m_kept.erase(oldest);
    }
    m_kept.insert(folder->path(), {folder, ++m_uses});
}

std::shared_ptr<OutputFolder> OutputFolders::openStart(const filepath::Path &path) const
{
    auto folder = std::make_shared<OutputFolder>(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && !m_makes)
        return missingStart(std::move(folder));
    if (fd < 0) {
        folder->m_whyUnusable = batch::messages::outputFolderNotWritable(path.shown(), errorText(errno));
        return folder;
    }
    folder->adopt(fd);
    return folder;
}

// Only a dry run gets here, and only the command line runs dry; its real run
// makes a missing output folder with its parents before the batch starts. So
// the folder is judged as the real run would meet it: the first missing name
// in the nearest folder that is there.
std::shared_ptr<OutputFolder> OutputFolders::missingStart(std::shared_ptr<OutputFolder> folder) const
{
    // Every starting folder of a batch is absolute: the command line makes
    // --into absolute, the window's and the walk's folders are.
    filepath::Path missing = folder->path();
    for (;;) {
        const filepath::Path above = missing.folder();
        if (above.isEmpty() || above == missing)
            break; // the root itself is missing: nothing to make it in
        const int fd = ::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            missing = above;
            continue;
        }
        if (fd < 0)
            break;
        auto nearest = std::make_shared<OutputFolder>(above);
        nearest->adopt(fd);
        if (!nearest->m_whyNotWritable.isEmpty()) {
            folder->m_whyUnusable =
                batch::messages::outputFolderNotWritable(folder->path().shown(), nearest->m_whyNotWritable);
            return folder;
        }
        folder->m_madeIn = std::move(nearest);
        folder->m_madeAs = missing.fileName();
        return folder;
    }
    folder->m_whyUnusable = batch::messages::outputFolderNotWritable(folder->path().shown(), errorText(ENOENT));
    return folder;
}

std::shared_ptr<OutputFolder> OutputFolders::openBelow(const std::shared_ptr<OutputFolder> &above,
                                                     const filepath::Path &name, bool make) const
{
    const OutputFolder &parent = *above;
    auto folder = std::make_shared<OutputFolder>(parent.path() / name);
    const auto fail = [&folder](const QString &reason) {
        folder->m_whyUnusable = batch::messages::outputFolderNotWritable(folder->path().shown(), reason);
        return folder;
    };
    if (!parent.m_whyUnusable.isEmpty()) {
        folder->m_whyUnusable = parent.m_whyUnusable;
        return folder;
    }
    if (parent.m_fd < 0) { // a dry run: the parent would be made, and this folder in it
        folder->m_madeIn = parent.m_madeIn;
        folder->m_madeAs = parent.m_madeAs;
        return folder;
    }
    const QByteArray &native = name.native();
    // Twice at most: after making the folder, or finding that another made it meanwhile.
    for (int look = 0; look < 2; ++look) {
        struct stat seen {};
        if (::fstatat(parent.m_fd, native.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return fail(errorText(errno));
            if (!make)
                return fail(errorText(ENOENT));
            if (!parent.m_whyNotWritable.isEmpty())
                return fail(parent.m_whyNotWritable);
            if (!m_makes) { // a dry run: it would be made
                folder->m_madeIn = above;
                folder->m_madeAs = name;
                return folder;
            }
            if (::mkdirat(parent.m_fd, native.constData(), 0777) != 0 && errno != EEXIST)
                return fail(errorText(errno));
            continue;
        }
        int fd = -1;
        if (S_ISDIR(seen.st_mode)) {
            // Refuses a link put in its place since it was looked at.
            fd = ::openat(parent.m_fd, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } else if (S_ISLNK(seen.st_mode)) {
            // Only the user's own link: the owner of the folder it stands in
            // may be another user, who would steer the run's writes.
            if (seen.st_uid != ::geteuid())
                return fail(batch::messages::linkNotFollowed());
            // A link's target never changes, so the target read belongs to the
            // link judged as long as the same link still stands there afterwards.
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(parent.m_fd, native.constData(), target, sizeof target);
            struct stat again {};
            if (length <= 0 || length == ssize_t(sizeof target)
                || ::fstatat(parent.m_fd, native.constData(), &again, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISLNK(again.st_mode) || again.st_ino != seen.st_ino || again.st_dev != seen.st_dev
                || again.st_uid != seen.st_uid)
                return fail(batch::messages::changedWhileOpened());
            fd = ::openat(parent.m_fd, QByteArray(target, length).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } else {
            return fail(batch::messages::notAFolder());
        }
        if (fd < 0)
            return fail(errno == ELOOP ? batch::messages::changedWhileOpened() : errorText(errno));
        folder->adopt(fd);
        return folder;
    }
    return fail(batch::messages::changedWhileOpened());
}

} // namespace batch
