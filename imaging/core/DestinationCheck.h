#pragma once
// What must hold of a destination before anything is read or written.

#include <QString>

#include <sys/types.h>

namespace picture {
class SourceFile;
}

namespace imaging {

// Empty when a picture read from source (open as file) may be written to
// destination; otherwise one sentence naming the file. Refuses the source
// itself under any name (symbolic and hard links, doubled separators, "."
// and ".."), a name too long for the file system, a destination whose folder
// does not exist or cannot be written to, and any entry at the name that is
// neither a regular file nor a symbolic link (a folder, a named pipe, a
// device, a socket): only a picture or a link is ever replaced. A link at the
// destination that leads elsewhere is no reason to refuse: the written file
// replaces the link, which is never followed.
QString checkDestination(const QString &source, const picture::SourceFile &file, const QString &destination);

// Whether an entry of this type (st_mode) may be replaced by a written file.
bool isReplaceable(mode_t entryMode);
// Why an entry of this type is not replaced, as part of a sentence.
QString notReplacedReason(mode_t entryMode);

} // namespace imaging
