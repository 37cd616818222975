#include "SourceFile.h"

#include "FilePath.h"

#include <QFile>

#include <cerrno>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace picture {

QString notARegularFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a picture");
    return QStringLiteral("it is not a regular file (a pipe, device or socket), not a picture");
}

QString openFailure(int errorNumber)
{
    if (errorNumber == ENOENT)
        return QStringLiteral("the file does not exist");
    if (errorNumber == ENAMETOOLONG)
        return QStringLiteral("its name is too long for the file system (at most 255 bytes a name and 4,096 bytes "
                              "a path)");
    return QStringLiteral("the file cannot be opened: %1").arg(systemErrorText(errorNumber));
}

QString systemErrorText(int errorNumber)
{
    char buffer[256] = {};
    // The GNU strerror_r, which may return a static text instead of filling the buffer.
    return QString::fromLocal8Bit(strerror_r(errorNumber, buffer, sizeof buffer));
}

SourceFile::SourceFile(const QString &path)
{
    const QByteArray native = filepath::nativeBytes(path);
    // Looked at before opening: opening some devices has effects of its own.
    struct stat before {};
    if (::stat(native.constData(), &before) != 0) {
        m_error = openFailure(errno);
        return;
    }
    if (!S_ISREG(before.st_mode)) {
        m_error = notARegularFile(before.st_mode);
        return;
    }
    // Non-blocking, and checked again on the open descriptor, in case the
    // name was pointed at a FIFO in between: what is checked is what is read.
    m_fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = openFailure(errno);
        return;
    }
    if (::fstat(m_fd, &m_status) != 0) {
        m_error = openFailure(errno);
        return;
    }
    if (!S_ISREG(m_status.st_mode))
        m_error = notARegularFile(m_status.st_mode);
}

SourceFile SourceFile::ofDescriptor(int descriptor)
{
    SourceFile file;
    file.m_fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (file.m_fd < 0 || ::fstat(file.m_fd, &file.m_status) != 0) {
        file.m_error = openFailure(errno);
        return file;
    }
    if (!S_ISREG(file.m_status.st_mode))
        file.m_error = notARegularFile(file.m_status.st_mode);
    return file;
}

SourceFile::SourceFile(SourceFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_status(other.m_status), m_error(std::move(other.m_error))
{
}

SourceFile::~SourceFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 SourceFile::readAt(qint64 offset, char *buffer, qint64 count)
{
    if (!m_error.isEmpty() || m_fd < 0)
        return -1;
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = ::pread(m_fd, buffer + done, size_t(count - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_error = QStringLiteral("the file cannot be read: %1").arg(systemErrorText(errno));
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

QByteArray SourceFile::read(qint64 maxBytes)
{
    const qint64 wanted = qBound(qint64(0), qMin(maxBytes, size()), qint64(1) << 30);
    QByteArray bytes(wanted, Qt::Uninitialized);
    const qint64 got = readAt(0, bytes.data(), wanted);
    if (got < 0)
        return QByteArray();
    // A file that shrank while being read is as good as cut off; what was
    // read is handed on and the reader says what is missing.
    bytes.truncate(got);
    return bytes;
}

} // namespace picture
