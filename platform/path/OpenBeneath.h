#pragma once
// Opening a name below a folder already open, the way a walk found it: no
// link followed on the way, no ".." out of the folder, so a folder renamed
// and replaced by a link after it was listed leads nowhere else.

#include <QByteArray>

namespace filepath {

// openat(folder, below, flags) with no symbolic link anywhere in below and
// nothing outside folder reached (openat2 with RESOLVE_NO_SYMLINKS and
// RESOLVE_BENEATH; where the kernel lacks it, one name at a time with
// O_NOFOLLOW). below is relative ("a/b/c.jpg"); empty opens folder itself
// again. The descriptor, or -1 with errno set (ELOOP: a link stood on the way;
// EXDEV: below leaves the folder).
int openBeneath(int folder, const QByteArray &below, int flags);

} // namespace filepath
