#pragma once
// The pictures that the paths of `skalvo convert` name, in the order given: a
// picture as itself, a folder as the window's file list shows it, and with
// recursion its subfolders after it, each as the folder list orders them.
//
// The walk reads each folder once, by its own bytes, and never follows a link
// to a folder (a folder given as a path is taken as given, link or not), so
// it stays inside the tree and takes time in proportion to it. What cannot be
// converted is not left out in silence: each such path or picture is refused
// with its own reason. Names are kept as the bytes the folders give, so a
// picture whose name is not valid UTF-8 is read by them, and its output's
// name is made from them.

#include "BatchEngine.h"
#include "FilePath.h"
#include "Path.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <optional>

namespace convert {

struct SourceWalk {
    bool recursive = false;
    batch::Output output = batch::Output::Beside;
    // The output folders of the run, never taken as sources: the subfolder
    // named under each folder given, and the chosen folder wherever it lies.
    filepath::Path subfolderName; // with Output::Subfolder
    filepath::Path intoFolder;    // with Output::IntoFolder
    // Keep the names of the other files (the dry run names them); they are
    // counted in any case.
    bool nameOtherFiles = false;
};

// A path or picture that is not converted, and why (not naming it again).
struct Refusal {
    QString path; // as shown: bytes that are not UTF-8 escaped (\xFF)
    QString reason;
    filepath::Path given; // as given, for what must give its bytes back
};

struct Sources {
    QList<batch::Picture> pictures; // each at most once
    QList<Refusal> refused;         // in the order met
    // What the folders walked hold besides pictures and folders (other
    // files, links to anything but a picture): left alone, never unsaid.
    qint64 otherFiles = 0;
    QStringList otherFileNames; // with nameOtherFiles, as shown (shownName)
};

// paths: as typed on the command line (each byte that is not UTF-8 held,
// see FilePath.h).
Sources collectPictures(const QStringList &paths, const SourceWalk &walk);
// The same for paths given one at a time: next() gives each, then nothing.
// Paths already given (paths) come first.
Sources collectPictures(const QStringList &paths, const std::function<std::optional<filepath::Path>()> &next,
                        const SourceWalk &walk);

// name for a message (filepath::shownName).
using filepath::shownName;

} // namespace convert
