#pragma once
// The folders a batch writes into. Each is opened once, when the batch first
// needs it, and every output is written relative to the open folder, so that
// a folder renamed, or replaced by a link, while the batch runs redirects
// nothing.
//
// A folder is reached from a starting folder (the picture folder given, or
// the chosen output folder), which is opened by its path as the user named
// it, a link there followed once: it is the user's own choice. The names
// below it (the subfolder, the folders between a picture and its starting
// folder) are opened one by one, each relative to the open folder above it.
// A link standing at such a name is followed only when it belongs to the
// user running the batch: a person who points the subfolder at another disk
// keeps that, a link someone else planted is refused, even in a folder that
// someone else made (its owner could otherwise steer the run's writes).
//
// No lock is held while a folder is opened or made (a slow mount would hold
// up every worker): the first caller opens it, callers of the same folder
// wait for that one, callers of other folders go on. A batch may need more
// folders than a process may hold open; past a limit the folder used longest
// ago is let go and, when needed again, opened again relative to its open
// parent (a starting folder by its path) and taken only if it is the very
// folder opened first: a folder renamed, or a link put at its name, in the
// meantime is refused rather than written through.

#include "Descriptor.h"
#include "Path.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include <sys/types.h>

namespace batch {

class OutputFolder {
public:
    // The folder is open; outputs are written relative to it.
    struct Open {
        filepath::Descriptor fd;
        dev_t device = 0;
        ino_t inode = 0;
        QString whyNotWritable; // the reason alone, checked once when opened; empty when files can be made
    };
    // Opening or making it failed: the whole sentence that names it.
    struct Unusable {
        QString reason;
    };
    // A dry run only: the folder is missing and the real run would make it,
    // beginning with `name` in `nearest`, the nearest folder that is there.
    struct WouldBeMade {
        std::shared_ptr<const OutputFolder> nearest;
        filepath::Path name;
    };
    using State = std::variant<Open, Unusable, WouldBeMade>;

    // Made in place from one of the three (a variant moved whole trips GCC's maybe-uninitialized).
    template <typename Alternative>
    OutputFolder(filepath::Path path, Alternative state)
        : m_path(std::move(path))
        , m_state(std::in_place_type<Alternative>, std::move(state))
    {
    }

    // The path as the user knows it; what every text names (shown()).
    const filepath::Path &path() const { return m_path; }
    const State &state() const { return m_state; }
    // One sentence naming the folder when no output can be written into it; empty when one can.
    QString whyUnusable() const;
    // The descriptor of the open folder, -1 when missing or unusable.
    int descriptor() const;

    // What the component is handed for the file name in this folder: the
    // name under the open folder where the system shows open descriptors as
    // folders (/proc/self/fd), else under the path. For a folder a dry run
    // finds missing: the first missing folder's name in the nearest folder
    // that is there, which is where the real run would make something, and
    // which the component's check of the folder and the name must judge.
    filepath::Path entry(const filepath::Path &name) const;
    // The same for two names of one file in one open folder: the collision check.
    QByteArray key(const filepath::Path &name) const;

private:
    const filepath::Path m_path;
    const State m_state;
};

class OutputFolders {
public:
    // Folders kept open at most, unless writers still hold more: 256, or a
    // quarter of the descriptors the process may open where that is fewer
    // (the pictures, their folders and the component need the rest).
    static int mostKeptOpenHere();

    // makes: false in a dry run, which makes no folder. mostKeptOpen: at least 1.
    explicit OutputFolders(bool makes, int mostKeptOpen = mostKeptOpenHere());
    ~OutputFolders();
    OutputFolders(const OutputFolders &) = delete;
    OutputFolders &operator=(const OutputFolders &) = delete;

    // The folder start/names[0]/names[1]/..., opened the first time it is
    // asked for, the same open folder afterwards; with make, a folder missing
    // below start is made (once: never when opened again). Safe to call from
    // several threads at once; a caller holds the folder as long as it writes there.
    std::shared_ptr<const OutputFolder> open(const filepath::Path &start, const QList<filepath::Path> &names,
                                             bool make);

private:
    // One per folder asked for, made under the lock and never removed, so
    // that its opening can go on outside the lock.
    struct Slot {
        Slot *parent = nullptr; // null for a starting folder
        filepath::Path path;
        filepath::Path name; // in the parent
        bool opening = false; // a caller is opening it outside the lock; others wait on `opened`
        std::condition_variable opened;
        std::shared_ptr<const OutputFolder> kept; // while counted against the limit, or not open at all
        std::weak_ptr<const OutputFolder> last;   // still open after being let go while a writer holds it
        std::optional<std::pair<dev_t, ino_t>> first; // the folder first opened: opened again only as itself
        std::optional<std::list<Slot *>::iterator> inKeptOpen;
    };

    Slot &slotFor(const filepath::Path &path, Slot *parent, const filepath::Path &name);
    std::shared_ptr<const OutputFolder> folderOf(Slot &slot, bool make, std::unique_lock<std::mutex> &locker);
    void keep(Slot &slot, std::shared_ptr<const OutputFolder> folder);
    std::shared_ptr<const OutputFolder> openStart(const filepath::Path &path) const;
    std::shared_ptr<const OutputFolder> missingStart(const filepath::Path &path) const;
    std::shared_ptr<const OutputFolder> openBelow(const std::shared_ptr<const OutputFolder> &above,
                                                  const filepath::Path &path, const filepath::Path &name,
                                                  bool make) const;

    const bool m_makes;
    const int m_mostKeptOpen;
    std::mutex m_lock;
    QHash<filepath::Path, std::shared_ptr<Slot>> m_slots; // by path
    std::list<Slot *> m_keptOpen; // the slots whose folder is kept open, the one used longest ago first
};

} // namespace batch
