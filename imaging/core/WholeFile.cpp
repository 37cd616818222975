#include "WholeFile.h"

#include "SourceFile.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {

QString reasonFor(int errorNumber)
{
    if (errorNumber == ENOSPC || errorNumber == EFBIG || errorNumber == EDQUOT)
        return QStringLiteral("the disk is full");
    return systemErrorText(errorNumber);
}

// A name of its own for each write, also between threads and processes.
QByteArray temporaryName(const QByteArray &destination)
{
    static std::atomic<quint64> counter{0};
    const qsizetype slash = destination.lastIndexOf('/');
    return destination.left(slash + 1) + '.' + destination.mid(slash + 1) + ".part-" + QByteArray::number(getpid())
           + '-' + QByteArray::number(++counter);
}

class TemporaryFile {
public:
    explicit TemporaryFile(QByteArray name) : m_name(std::move(name)) {}
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_kept)
            ::unlink(m_name.constData());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // Each returns 0 or the error number.
    int create(const struct stat *replaced)
    {
        // The usual permissions of a new file (the umask applies), or those
        // of the file it replaces.
        m_fd = ::open(m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            m_kept = true; // nothing of ours to remove
            return errno;
        }
        if (replaced && ::fchmod(m_fd, replaced->st_mode & 07777) != 0)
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
    int finish()
    {
        // File systems that allocate late report a full disk only here.
        if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
            return errno;
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            return errno;
        return 0;
    }
    int renameTo(const QByteArray &destination)
    {
        if (::rename(m_name.constData(), destination.constData()) != 0)
            return errno;
        m_kept = true;
        return 0;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    bool m_kept = false;
};

} // namespace

QString writeWholeFile(const QString &destination, const QByteArray &bytes)
{
    // A link at the destination stays a link: the picture replaces the file
    // it leads to.
    const QFileInfo info(destination);
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : destination;
    const QByteArray native = QFile::encodeName(target);
    struct stat existing {};
    const bool replaces = ::stat(native.constData(), &existing) == 0 && S_ISREG(existing.st_mode);

    TemporaryFile file(temporaryName(native));
    int error = file.create(replaces ? &existing : nullptr);
    if (!error)
        error = file.write(bytes);
    if (!error)
        error = file.finish();
    if (!error)
        error = file.renameTo(native);
    return error ? reasonFor(error) : QString();
}

} // namespace imaging
