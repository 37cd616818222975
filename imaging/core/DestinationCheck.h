#pragma once
// What must hold of a destination before anything is read or written.

#include <QString>

namespace picture {
class SourceFile;
}

namespace imaging {

// Empty when a picture read from source (open as file) may be written to
// destination; otherwise one sentence naming the file. Refuses the source
// itself under any name (symbolic and hard links, doubled separators, "."
// and ".."), a folder, a name too long for the file system, and a
// destination whose folder does not exist. A link at the destination that
// leads elsewhere is no reason to refuse: the written file replaces the link.
QString checkDestination(const QString &source, const picture::SourceFile &file, const QString &destination);

} // namespace imaging
