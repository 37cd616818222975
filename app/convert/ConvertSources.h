#pragma once
// The pictures that the paths of `skalvo convert` name, in the order given: a
// picture as itself, a folder as the window's file list shows it, and with
// recursion its subfolders after it, each as the folder list orders them.

#include "BatchEngine.h"

#include <QStringList>

namespace convert {

struct SourceWalk {
    bool recursive = false;
    // The output folders of the run, never walked into: the subfolder named
    // under each folder given, and the chosen folder.
    QString subfolderName;
    QString intoFolder;
};

struct Sources {
    QList<batch::Picture> pictures;
    QString error; // a path that is neither a file nor a folder; nothing is taken then
};

Sources collectPictures(const QStringList &paths, const SourceWalk &walk);

} // namespace convert
