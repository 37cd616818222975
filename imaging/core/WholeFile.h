#pragma once
// Writing a file so that it appears only whole, and only where it is asked
// for: the bytes go to an unnamed file in the destination's folder (O_TMPFILE;
// where the file system lacks it, a file with a short unique name there),
// every write checked, its size checked and flushed to the disk; only then is
// it given the destination's name, replacing whatever entry stands there. A
// symbolic link at the destination is replaced by the file, never followed.
// On any failure nothing is left behind and the destination is as it was.

#include <QByteArray>
#include <QString>

#include <sys/types.h>
#include <time.h>

namespace imaging {

// Empty on success, else why the file could not be written, as part of a
// sentence: "the disk is full" when the file system has no room for it, "the
// file is too large for this file system or the size limit" when a size
// limit (ulimit -f) or the file system's largest file stops it. SIGXFSZ,
// which would end the process at a size limit, is ignored unless the host
// handles it. The file gets the permission bits mode, whether it is new or
// replaces a file. With times (access, then modification), the file gets
// them before it takes its name, so it never stands there with others.
QString writeWholeFile(const QString &destination, const QByteArray &bytes, mode_t mode,
                       const struct timespec *times = nullptr);

// The reason for a name or path too long for the file system, as part of a sentence.
QString nameTooLong();

} // namespace imaging
