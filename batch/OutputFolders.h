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

#include "Path.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

#include <sys/types.h>

namespace batch {

class OutputFolder {
public:
    explicit OutputFolder(filepath::Path path) : m_path(std::move(path)) {}
    ~OutputFolder();
    OutputFolder(const OutputFolder &) = delete;
    OutputFolder &operator=(const OutputFolder &) = delete;

    // The path as the user knows it; what every text names (shown()).
    const filepath::Path &path() const { return m_path; }
    // One sentence naming the folder when no output can be written into it; empty when one can.
    QString whyUnusable() const;
    // The descriptor of the open folder, -1 when missing or unusable.
    int descriptor() const { return m_fd; }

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
    friend class OutputFolders;
    // Takes the open folder and checks whether files can be made in it.
    void adopt(int fd);

    filepath::Path m_path;
    int m_fd = -1;
    // Only while missing: the nearest folder that is there, and the name the run would make in it.
    std::shared_ptr<const OutputFolder> m_madeIn;
    filepath::Path m_madeAs;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QString m_whyUnusable;     // opening or making it failed, or it cannot be written
    QString m_whyNotWritable;  // the reason alone, for what a dry run would make in it
};

class OutputFolders {
public:
    // makes: false in a dry run, which makes no folder.
    explicit OutputFolders(bool makes) : m_makes(makes) {}

    // The folder start/names[0]/names[1]/..., opened the first time it is
    // asked for, the same open folder afterwards; with make, a folder missing
    // below start is made. Safe to call from several threads at once; a
    // caller holds the folder as long as it writes there.
    std::shared_ptr<const OutputFolder> open(const filepath::Path &start, const QList<filepath::Path> &names,
                                             bool make);

private:
    std::shared_ptr<OutputFolder> cached(const filepath::Path &path);
    void keep(const std::shared_ptr<OutputFolder> &folder);
    std::shared_ptr<OutputFolder> openStart(const filepath::Path &path) const;
    std::shared_ptr<OutputFolder> missingStart(std::shared_ptr<OutputFolder> folder) const;
    std::shared_ptr<OutputFolder> openBelow(const std::shared_ptr<OutputFolder> &parent, const filepath::Path &name,
                                            bool make) const;

    const bool m_makes;
    std::mutex m_lock;
    struct Kept {
        std::shared_ptr<OutputFolder> folder;
        quint64 lastUse = 0;
    };
    QHash<filepath::Path, Kept> m_kept; // by path
    quint64 m_uses = 0;
};

} // namespace batch
