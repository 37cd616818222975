#pragma once
// What must hold of a destination before anything is read or written.

#include <QString>

namespace imaging {

// Empty when a picture read from source may be written to destination;
// otherwise one sentence naming the file. Refuses the source itself under any
// name (symbolic and hard links, doubled separators, "." and ".."), a folder,
// and a destination whose folder does not exist.
QString checkDestination(const QString &source, const QString &destination);

} // namespace imaging
