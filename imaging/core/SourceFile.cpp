#include "SourceFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {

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
    return QStringLiteral("the file cannot be opened: %1").arg(systemErrorText(errorNumber));
}

} // namespace

QString systemErrorText(int errorNumber)
{
    char buffer[256] = {};
    // The GNU strerror_r, which may return a static text instead of filling the buffer.
    return QString::fromLocal8Bit(strerror_r(errorNumber, buffer, sizeof buffer));
}

SourceFile::SourceFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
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
    // Non-blocking, and checked again once open, in case the name was
    // pointed at a FIFO in between.
    m_fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = openFailure(errno);
        return;
    }
    struct stat opened {};
    if (::fstat(m_fd, &opened) != 0) {
        m_error = openFailure(errno);
        return;
    }
    if (!S_ISREG(opened.st_mode)) {
        m_error = notARegularFile(opened.st_mode);
        return;
    }
    m_size = opened.st_size;
}

SourceFile::~SourceFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray SourceFile::read(qint64 maxBytes)
{
    if (!m_error.isEmpty() || m_fd < 0)
        return QByteArray();
    const qint64 wanted = qMin(maxBytes, m_size);
    QByteArray bytes(wanted, Qt::Uninitialized);
    qint64 done = 0;
    while (done < wanted) {
        const ssize_t got = ::pread(m_fd, bytes.data() + done, size_t(wanted - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_error = QStringLiteral("the file cannot be read: %1").arg(systemErrorText(errno));
            return QByteArray();
        }
        if (got == 0)
            break;
        done += got;
    }
    // A file that shrank while being read is as good as cut off; what was
    // read is handed on and the decoder says what is missing.
    bytes.truncate(done);
    return bytes;
}

} // namespace imaging
