#include "OutputFolders.h"

#include "BatchMessages.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {
namespace {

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

// The open folder, and whether files can be made in it (checked once; also
// answers "read-only file system" for a folder on a read-only mount).
OutputFolder::Open opened(filepath::Descriptor fd)
{
    OutputFolder::Open open;
    struct stat status {};
    if (::fstat(fd.get(), &status) == 0) {
        open.device = status.st_dev;
        open.inode = status.st_ino;
    }
    if (::faccessat(fd.get(), ".", W_OK | X_OK, 0) != 0)
        open.whyNotWritable = errorText(errno);
    open.fd = std::move(fd);
    return open;
}

std::shared_ptr<const OutputFolder> unusable(const filepath::Path &path, const QString &reason)
{
    return std::make_shared<const OutputFolder>(
        path, OutputFolder::Unusable{batch::messages::outputFolderNotWritable(path.shown(), reason)});
}

} // namespace

QString OutputFolder::whyUnusable() const
{
    if (const auto *failed = std::get_if<Unusable>(&m_state))
        return failed->reason;
    if (const auto *open = std::get_if<Open>(&m_state); open && !open->whyNotWritable.isEmpty())
        return batch::messages::outputFolderNotWritable(m_path.shown(), open->whyNotWritable);
    return {};
}

int OutputFolder::descriptor() const
{
    const auto *open = std::get_if<Open>(&m_state);
    return open ? open->fd.get() : -1;
}

filepath::Path OutputFolder::entry(const filepath::Path &name) const
{
    if (const auto *missing = std::get_if<WouldBeMade>(&m_state))
        return missing->nearest->entry(missing->name);
    if (descriptor() >= 0 && descriptorsShownAsFolders())
        return descriptorFolder(descriptor()) / name;
    return m_path / name;
}

QByteArray OutputFolder::key(const filepath::Path &name) const
{
    if (const auto *open = std::get_if<Open>(&m_state))
        return QByteArray::number(quint64(open->device)) + ':' + QByteArray::number(quint64(open->inode)) + '/'
               + name.native();
    return (m_path / name).native();
}

int OutputFolders::mostKeptOpenHere()
{
    constexpr rlim_t kMost = 256;
    constexpr rlim_t kLeast = 8;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return int(kMost);
    return int(std::clamp(limit.rlim_cur / 4, kLeast, kMost));
}

OutputFolders::OutputFolders(bool makes, int mostKeptOpen)
    : m_makes(makes)
    , m_mostKeptOpen(mostKeptOpen)
{
    if (mostKeptOpen < 1)
        throw std::invalid_argument("OutputFolders: at least one folder must be kept open");
}

OutputFolders::~OutputFolders() = default;

std::shared_ptr<const OutputFolder> OutputFolders::open(const filepath::Path &start,
                                                       const QList<filepath::Path> &names, bool make)
{
    std::unique_lock locker(m_lock);
    filepath::Path path = start;
    Slot *slot = &slotFor(path, nullptr, {});
    for (const filepath::Path &name : names) {
        path = path / name;
        slot = &slotFor(path, slot, name);
    }
    return folderOf(*slot, make, locker);
}

OutputFolders::Slot &OutputFolders::slotFor(const filepath::Path &path, Slot *parent, const filepath::Path &name)
{
    std::shared_ptr<Slot> &slot = m_slots[path];
    if (!slot) {
        slot = std::make_shared<Slot>();
        slot->parent = parent;
        slot->path = path;
        slot->name = name;
    }
    return *slot;
}

// Called and left with the lock held; lets it go only while a system call may block.
std::shared_ptr<const OutputFolder> OutputFolders::folderOf(Slot &slot, bool make,
                                                            std::unique_lock<std::mutex> &locker)
{
    std::shared_ptr<const OutputFolder> above;
    for (;;) {
        if (slot.opening) {
            slot.opened.wait(locker);
            continue;
        }
        if (slot.kept) {
            if (slot.inKeptOpen) // the one used longest ago goes first
                m_keptOpen.splice(m_keptOpen.end(), m_keptOpen, *slot.inKeptOpen);
            return slot.kept;
        }
        if (std::shared_ptr<const OutputFolder> held = slot.last.lock()) {
            keep(slot, held);
            return held;
        }
        if (slot.parent && !above) {
            // May let the lock go: everything above is looked at again.
            above = folderOf(*slot.parent, make, locker);
            continue;
        }
        break;
    }

    slot.opening = true;
    const std::optional<std::pair<dev_t, ino_t>> first = slot.first;
    locker.unlock();
    std::shared_ptr<const OutputFolder> folder;
    try {
        // Opened again: never made again, and only the very folder opened first.
        folder = above ? openBelow(above, slot.path, slot.name, make && !first) : openStart(slot.path);
        if (first) {
            const auto *open = std::get_if<OutputFolder::Open>(&folder->state());
            if (!open || std::make_pair(open->device, open->inode) != *first)
                folder = unusable(slot.path, batch::messages::changedWhileOpened());
        }
    } catch (...) {
        locker.lock();
        slot.opening = false;
        slot.opened.notify_all();
        throw;
    }
    locker.lock();
    slot.opening = false;
    if (const auto *open = std::get_if<OutputFolder::Open>(&folder->state()); open && !first)
        slot.first = std::make_pair(open->device, open->inode);
    keep(slot, folder);
    slot.opened.notify_all();
    return folder;
}

void OutputFolders::keep(Slot &slot, std::shared_ptr<const OutputFolder> folder)
{
    slot.last = folder;
    const bool open = folder->descriptor() >= 0;
    slot.kept = std::move(folder);
    if (!open)
        return; // holds no descriptor: kept for good
    slot.inKeptOpen = m_keptOpen.insert(m_keptOpen.end(), &slot);
    while (int(m_keptOpen.size()) > m_mostKeptOpen) {
        // The folder used longest ago; a writer that still holds it keeps it open.
        Slot *oldest = m_keptOpen.front();
        m_keptOpen.pop_front();
        oldest->inKeptOpen.reset();
        oldest->kept.reset();
    }
}

std::shared_ptr<const OutputFolder> OutputFolders::openStart(const filepath::Path &path) const
{
    filepath::Descriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isOpen() && errno == ENOENT && !m_makes)
        return missingStart(path);
    if (!fd.isOpen())
        return unusable(path, errorText(errno));
    return std::make_shared<const OutputFolder>(path, opened(std::move(fd)));
}

// Only a dry run gets here, and only the command line runs dry; its real run
// makes a missing output folder with its parents before the batch starts. So
// the folder is judged as the real run would meet it: the first missing name
// in the nearest folder that is there.
std::shared_ptr<const OutputFolder> OutputFolders::missingStart(const filepath::Path &path) const
{
    // Every starting folder of a batch is absolute: the command line makes
    // --into absolute, the window's and the walk's folders are.
    filepath::Path missing = path;
    for (;;) {
        const filepath::Path above = missing.folder();
        if (above.isEmpty() || above == missing)
            break; // the root itself is missing: nothing to make it in
        filepath::Descriptor fd(::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.isOpen() && errno == ENOENT) {
            missing = above;
            continue;
        }
        if (!fd.isOpen())
            break;
        auto nearest = std::make_shared<const OutputFolder>(above, opened(std::move(fd)));
        if (const QString why = std::get<OutputFolder::Open>(nearest->state()).whyNotWritable; !why.isEmpty())
            return unusable(path, why);
        return std::make_shared<const OutputFolder>(path,
                                                    OutputFolder::WouldBeMade{std::move(nearest), missing.fileName()});
    }
    return unusable(path, errorText(ENOENT));
}

std::shared_ptr<const OutputFolder> OutputFolders::openBelow(const std::shared_ptr<const OutputFolder> &above,
                                                           const filepath::Path &path, const filepath::Path &name,
                                                           bool make) const
{
    if (const auto *failed = std::get_if<OutputFolder::Unusable>(&above->state()))
        return std::make_shared<const OutputFolder>(path, *failed);
    if (const auto *missing = std::get_if<OutputFolder::WouldBeMade>(&above->state()))
        return std::make_shared<const OutputFolder>(path, *missing); // the parent would be made, and this in it
    const OutputFolder::Open &parent = std::get<OutputFolder::Open>(above->state());
    const QByteArray &native = name.native();
    // Twice at most: after making the folder, or finding that another made it meanwhile.
    for (int look = 0; look < 2; ++look) {
        struct stat seen {};
        if (::fstatat(parent.fd.get(), native.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return unusable(path, errorText(errno));
            if (!make)
                return unusable(path, errorText(ENOENT));
            if (!parent.whyNotWritable.isEmpty())
                return unusable(path, parent.whyNotWritable);
            if (!m_makes) // a dry run: it would be made
                return std::make_shared<const OutputFolder>(path, OutputFolder::WouldBeMade{above, name});
            if (::mkdirat(parent.fd.get(), native.constData(), 0777) != 0 && errno != EEXIST)
                return unusable(path, errorText(errno));
            continue;
        }
        filepath::Descriptor fd;
        if (S_ISDIR(seen.st_mode)) {
            // Refuses a link put in its place since it was looked at.
            fd.reset(::openat(parent.fd.get(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        } else if (S_ISLNK(seen.st_mode)) {
            // Only the user's own link: the owner of the folder it stands in
            // may be another user, who would steer the run's writes.
            if (seen.st_uid != ::geteuid())
                return unusable(path, batch::messages::linkNotFollowed());
            // A link's target never changes, so the target read belongs to the
            // link judged as long as the same link still stands there afterwards.
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(parent.fd.get(), native.constData(), target, sizeof target);
            struct stat again {};
            if (length <= 0 || length == ssize_t(sizeof target)
                || ::fstatat(parent.fd.get(), native.constData(), &again, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISLNK(again.st_mode) || again.st_ino != seen.st_ino || again.st_dev != seen.st_dev
                || again.st_uid != seen.st_uid)
                return unusable(path, batch::messages::changedWhileOpened());
            fd.reset(::openat(parent.fd.get(), QByteArray(target, length).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        } else {
            return unusable(path, batch::messages::notAFolder());
        }
        if (!fd.isOpen())
            return unusable(path, errno == ELOOP ? batch::messages::changedWhileOpened() : errorText(errno));
        return std::make_shared<const OutputFolder>(path, opened(std::move(fd)));
    }
    return unusable(path, batch::messages::changedWhileOpened());
}

} // namespace batch
