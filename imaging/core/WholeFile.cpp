#include "WholeFile.h"

#include "DestinationCheck.h"
#include "SourceFile.h"

#include "FilePath.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <utility>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace imaging {

namespace {

QString reasonFor(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("the disk is full");
    case EFBIG: return QStringLiteral("the file is too large for this file system or the size limit");
    case ENAMETOOLONG: return nameTooLong();
    default: return picture::systemErrorText(errorNumber);
    }
}

// A write past a size limit raises SIGXFSZ, which ends the process unless
// ignored; ignored, the write fails with EFBIG, which is reported. A handler
// the host set is left alone.
void ignoreFileSizeSignal()
{
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        ::signal(SIGXFSZ, SIG_IGN);
}

// Whether an unnamed file can be named by its descriptor alone
// (AT_EMPTY_PATH), which takes this capability; a root run has it, so even
// without /proc nothing named is left behind when it is killed.
bool mayNameByDescriptor()
{
    static const bool may = [] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        return ::syscall(SYS_capget, &header, data) == 0
               && (data[CAP_TO_INDEX(CAP_DAC_READ_SEARCH)].effective & CAP_TO_MASK(CAP_DAC_READ_SEARCH)) != 0;
    }();
    return may;
}

bool descriptorsShownAsFiles()
{
    static const bool shown = ::access("/proc/self/fd", F_OK) == 0;
    return shown;
}

// A short name of its own beside the destination, whatever the destination's
// own name's length: ".skalvo-" and 8 random letters.
QByteArray uniqueName(const QByteArray &folder)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = folder + "/.skalvo-";
    for (int i = 0; i < 8; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    return name;
}

class NewFile {
public:
    NewFile(QByteArray folder, QByteArray destination)
        : m_folder(std::move(folder)), m_destination(std::move(destination))
    {
    }
    ~NewFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // Each returns 0 or the error number.
    int create(mode_t mode)
    {
        // Unnamed until complete, so that nothing is left behind even when
        // the process is killed while writing. Given its permissions before
        // anything is written to it.
        // An unnamed file is named later through /proc, or by its descriptor
        // where the process may; otherwise (a bare container without /proc,
        // run by a user) it could not be, so a named one is used there.
        const bool canName = descriptorsShownAsFiles() || mayNameByDescriptor();
        m_fd = canName ? ::open(m_folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
        if (!canName || (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))) {
            // A file system without unnamed files.
            for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
                const QByteArray name = uniqueName(m_folder);
                m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
                if (m_fd >= 0)
                    m_name = name;
                else if (errno != EEXIST)
                    break;
            }
        }
        if (m_fd < 0)
            return errno;
        // A file system without permissions of its own (FAT on a memory
        // card) refuses the change; the file we just made is ours, so only
        // such a file system can refuse it, and the file keeps what it gives.
        if (::fchmod(m_fd, mode) != 0 && errno != EPERM && errno != EOPNOTSUPP)
            return errno;
        return 0;
    }
    int write(const QByteArray &bytes)
    {
        const char *at = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(m_fd, at, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return errno;
            if (written == 0)
                return ENOSPC;
            at += written;
            left -= written;
        }
        // What the file system holds, not what the calls said.
        struct stat written {};
        if (::fstat(m_fd, &written) != 0)
            return errno;
        return written.st_size == bytes.size() ? 0 : EIO;
    }
    int setTimes(const struct timespec *times)
    {
        // A file system without times of its own (FAT keeps them coarse,
        // some keep none) refuses; the picture is still right.
        if (::futimens(m_fd, times) != 0 && errno != EPERM && errno != EOPNOTSUPP)
            return errno;
        return 0;
    }
    int flush()
    {
        // File systems that allocate late report a full disk only here.
        if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
            return errno;
        return 0;
    }
    // Gives the complete file the destination's name. Neither linkat nor
    // rename follows a link at the new name: rename replaces the link itself.
    // Where nothing stands, linkat takes the name and never replaces
    // anything. Where something stands, only a regular file or a link is
    // replaced: the entry is looked at (lstat) right before the rename, and
    // anything else is left as it is (*standing tells what it is). What
    // remains is the instant between that look and the rename: an entry put
    // at the name in that instant is replaced whatever it is. Putting one
    // there takes the right to write to the folder, which is also the right
    // to remove whatever stands there; in a folder with the sticky bit,
    // where that is not so, the entry replaced is the one just put there by
    // whoever raced, never one that stood there before.
    int publish(mode_t *standing)
    {
        if (m_name.isEmpty()) {
            const int linked = linkUnnamed(m_destination);
            if (linked != EEXIST)
                return linked;
            // Something stands at the name: a name of our own, then renamed over it.
            for (int attempt = 0; attempt < 100 && m_name.isEmpty(); ++attempt) {
                const QByteArray name = uniqueName(m_folder);
                const int error = linkUnnamed(name);
                if (error == 0)
                    m_name = name;
                else if (error != EEXIST)
                    return error;
            }
            if (m_name.isEmpty())
                return EEXIST;
        }
        struct stat entry {};
        if (::lstat(m_destination.constData(), &entry) == 0 && !isReplaceable(entry.st_mode)) {
            *standing = entry.st_mode;
            return EEXIST;
        }
        if (::rename(m_name.constData(), m_destination.constData()) != 0)
            return errno;
        m_name.clear();
        return 0;
    }
    int close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int linkUnnamed(const QByteArray &name)
    {
        // Through the descriptor's entry in /proc, which needs no privilege
        // (AT_EMPTY_PATH does).
        if (!descriptorsShownAsFiles())
            return ::linkat(m_fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }

    const QByteArray m_folder;
    const QByteArray m_destination;
    int m_fd = -1;
    QByteArray m_name; // the name the file has while it is not yet in place; empty when unnamed
};

} // namespace

QString nameTooLong()
{
    return QStringLiteral("its name is too long for the file system (at most 255 bytes a name and 4,096 bytes a path)");
}

QString writeWholeFile(const QString &destination, const QByteArray &bytes, mode_t mode, const struct timespec *times)
{
    ignoreFileSizeSignal();
    // The destination's name as it stands; nothing of it is resolved here.
    const QByteArray native = filepath::nativeBytes(destination);
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);

    NewFile file(folder, native);
    mode_t standing = 0;
    int error = file.create(mode);
    if (!error)
        error = file.write(bytes);
    if (!error && times)
        error = file.setTimes(times);
    if (!error)
        error = file.flush();
    if (!error)
        error = file.publish(&standing);
    if (!error)
        error = file.close();
    if (standing)
        return notReplacedReason(standing);
    return error ? reasonFor(error) : QString();
}

} // namespace imaging
