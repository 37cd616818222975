#include "FilesFrom.h"

#include "FilePath.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convert {
namespace {

constexpr qsizetype kChunk = 64 * 1024;

QString listReadReason(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

} // namespace

FilesFrom::FilesFrom(const QString &name, bool nullSeparated) : m_separator(nullSeparated ? '\0' : '\n')
{
    if (name == QLatin1String("-")) {
        m_fd = STDIN_FILENO;
        return;
    }
    // A FIFO is what a shell's <(find ...) gives: it is read as it comes.
    // A folder is refused by its read.
    m_fd = ::open(filepath::nativeBytes(name).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_openError = errno == ENOENT ? QStringLiteral("there is no such file") : listReadReason(errno);
        return;
    }
    m_ownsFd = true;
    // A device never ends (/dev/zero, a disk): no list of paths.
    struct stat status {};
    if (::fstat(m_fd, &status) == 0 && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISSOCK(status.st_mode)))
        m_openError = QStringLiteral("it is a device, not a list of paths");
}

FilesFrom::~FilesFrom()
{
    if (m_ownsFd)
        ::close(m_fd);
}

// More of the list after what is not yet taken; false at its end.
bool FilesFrom::fill()
{
    if (m_atEnd || m_fd < 0 || !m_openError.isEmpty())
        return false;
    m_buffer.remove(0, m_at);
    m_at = 0;
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + kChunk);
    ssize_t got = -1;
    do
        got = ::read(m_fd, m_buffer.data() + had, kChunk);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got < 0)
            m_readError = listReadReason(errno);
        m_buffer.resize(had);
        m_atEnd = true;
        return false;
    }
    m_buffer.resize(had + got);
    return true;
}

std::optional<filepath::Path> FilesFrom::next()
{
    m_tooLong = false;
    for (;;) {
        const qsizetype end = m_buffer.indexOf(m_separator, m_at);
        if (end >= 0) {
            const QByteArray entry = m_buffer.mid(m_at, end - m_at);
            m_at = end + 1;
            if (entry.isEmpty())
                continue;
            return filepath::Path::fromNative(entry);
        }
        if (m_buffer.size() - m_at >= PATH_MAX) {
            // No path is this long: say so by its start, and pass over the
            // rest up to the next separator without holding it.
            const QByteArray start = m_buffer.mid(m_at, 64);
            for (;;) {
                const qsizetype found = m_buffer.indexOf(m_separator, m_at);
                if (found >= 0) {
                    m_at = found + 1;
                    break;
                }
                m_at = m_buffer.size();
                if (!fill())
                    break;
            }
            m_tooLong = true;
            return filepath::Path::fromNative(start);
        }
        if (!fill()) {
            // The last entry may lack its separator.
            const QByteArray entry = m_buffer.mid(m_at);
            m_at = m_buffer.size();
            if (entry.isEmpty())
                return std::nullopt;
            return filepath::Path::fromNative(entry);
        }
    }
}

} // namespace convert
