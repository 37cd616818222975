#pragma once
// The pictures of a batch, opened where the walk found them: the folder the
// run was given is opened by its path, as the user named it (a link there is
// the user's choice), and every folder below it is opened relative to the
// open folder above, never through a link, so a folder renamed and replaced
// by a link after the walk redirects nothing. The picture itself is opened in
// its open folder, once, and the measurement and the component read that
// open file (the component by /proc/self/fd/N), never the path again.
//
// A link to a picture is read only when it belongs to the user running the
// batch or to the owner of the picture it leads to: a link someone planted
// to a picture they cannot read themselves is refused.

#include "Descriptor.h"
#include "Path.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

#include <sys/types.h>

namespace batch {

struct Picture;

class OpenPicture {
public:
    OpenPicture() = default;

    // The open picture, -1 when it is not open (refused, or the folder
    // given cannot be opened: the path is measured then, and tells why).
    int descriptor() const { return m_fd.get(); }
    // What the component is handed: the open file where the system shows
    // open descriptors (/proc/self/fd/N), else the path.
    const filepath::Path &handedOut() const { return m_handedOut; }
    // The picture's path as people read it: what every sentence names.
    const QString &shown() const { return m_shown; }
    // Why the picture is not read (a link of another user's, a folder
    // replaced by a link, not a regular file), one sentence; empty when it is read.
    const QString &refusal() const { return m_refusal; }
    // The open file's identity; false when it is not open.
    bool identity(dev_t &device, ino_t &inode) const;

private:
    friend class PictureSources;
    filepath::Descriptor m_fd;
    filepath::Path m_handedOut;
    QString m_shown;
    QString m_refusal;
};

class PictureSources {
public:
    // On the workers: safe to call from several threads at once.
    std::shared_ptr<const OpenPicture> open(const Picture &picture);

private:
    struct Folder;
    // The folder root/below, opened once, while it is kept.
    std::shared_ptr<const Folder> folder(const Picture &picture);
    std::shared_ptr<const Folder> givenFolder(const filepath::Path &root, std::unique_lock<std::mutex> &locker);

    // Held while the maps and sets below are read or changed, never while a
    // folder is opened (a slow mount would hold up every worker): a folder
    // being opened is in m_opening or m_openingRoots, and a caller who needs
    // it waits for m_openingEnded.
    std::mutex m_lock;
    std::condition_variable m_openingEnded;
    QSet<filepath::Path> m_opening;      // by root and below
    QSet<filepath::Path> m_openingRoots; // the folders given
    struct Kept {
        std::shared_ptr<const Folder> folder;
        quint64 lastUse = 0;
    };
    QHash<filepath::Path, Kept> m_kept; // by root and below
    // The folders given, one open descriptor each for the whole batch (a
    // command line names few; the window one).
    QHash<filepath::Path, std::shared_ptr<const Folder>> m_roots;
    quint64 m_uses = 0;
};

} // namespace batch
