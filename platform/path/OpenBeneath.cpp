#include "OpenBeneath.h"

#include "Descriptor.h"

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
    Descriptor opened; // the folder reached so far, when below `folder`
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray &name = names.at(i);
        const bool last = i == names.size() - 1;
        if (name.isEmpty() && !last)
            continue;
        if (name == "..") {
            errno = EXDEV;
            return -1;
        }
        const int at = opened.isOpen() ? opened.get() : folder;
        const QByteArray step = name.isEmpty() ? QByteArray(".") : name;
        int fd = -1;
        do {
            fd = ::openat(at, step.constData(),
                          last ? flags | O_NOFOLLOW : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return -1; // closing what was reached keeps errno
        opened.reset(fd);
    }
    return opened.release();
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
