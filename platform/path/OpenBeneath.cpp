#include "OpenBeneath.h"

#include <QList>

#include <cerrno>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace filepath {
namespace {

int openOneByOne(int folder, const QByteArray &below, int flags)
{
    const QList<QByteArray> names = below.split('/');
    int at = folder;
    int fd = -1;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray &name = names.at(i);
        const bool last = i == names.size() - 1;
        if (name.isEmpty() && !last)
            continue;
        if (name == "..") {
            if (at != folder)
                ::close(at);
            errno = EXDEV;
            return -1;
        }
        const QByteArray opened = name.isEmpty() ? QByteArray(".") : name;
        do {
            fd = ::openat(at, opened.constData(),
                          last ? flags | O_NOFOLLOW : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        const int why = errno;
        if (at != folder)
            ::close(at);
        if (fd < 0) {
            errno = why;
            return -1;
        }
        at = fd;
    }
    return fd;
}

} // namespace

int openBeneath(int folder, const QByteArray &below, int flags)
{
    const QByteArray relative = below.isEmpty() ? QByteArray(".") : below;
#ifdef SYS_openat2
    open_how how{};
    how.flags = quint64(flags | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, folder, relative.constData(), &how, sizeof how);
        if (fd >= 0)
            return int(fd);
        // EAGAIN: a rename elsewhere raced the lookup; the kernel asks for another try.
        if (errno == EINTR || errno == EAGAIN)
            continue;
        if (errno != ENOSYS && errno != EPERM)
            return -1;
        break; // no openat2 here (or a filter refuses it)
    }
#endif
    return openOneByOne(folder, relative, flags | O_CLOEXEC);
}

} // namespace filepath
