#pragma once
// The pictures of a batch, opened where the walk found them: the folder the
// run was given is opened by its path, as the user named it (a link there is
// the user's choice), and every folder below it is opened relative to the
// open folder above, never through a link, so a folder renamed and replaced
// by a link after the walk redirects nothing. The picture itself is opened in
// its open folder, and the measurement and the component read that open file
// (/proc/self/fd/N), never the path again.
//
// A link to a picture is read only when it belongs to the user running the
// batch or to the owner of the picture it leads to: a link someone planted
// to a picture they cannot read themselves is refused.

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

#include <sys/types.h>

namespace batch {

struct Picture;

class OpenPicture {
public:
    OpenPicture() = default;
    ~OpenPicture();
    OpenPicture(const OpenPicture &) = delete;
    OpenPicture &operator=(const OpenPicture &) = delete;

    // What the measurement and the component are handed: the open file where
    // the system shows open descriptors (/proc/self/fd/N), else the path.
    const QString &handedOut() const { return m_handedOut; }
    // Why the picture is not read (a link of another user's, a folder
    // replaced by a link); empty when it is read.
    const QString &refusal() const { return m_refusal; }
    // text with the name handed out put back as the picture's path.
    QString withPath(const QString &text) const;
    // The open file's identity; false when it is not open.
    bool identity(dev_t &device, ino_t &inode) const;

private:
    friend class PictureSources;
    int m_fd = -1;
    std::shared_ptr<const void> m_folder; // open while a name in it is handed out
    QString m_path;
    QString m_handedOut;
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

    std::mutex m_lock;
    struct Kept {
        std::shared_ptr<const Folder> folder;
        quint64 lastUse = 0;
    };
    QHash<QString, Kept> m_kept; // by root and below
    // The folders given, one open descriptor each for the whole batch (a
    // command line names few; the window one).
    QHash<QString, std::shared_ptr<const Folder>> m_roots;
    quint64 m_uses = 0;
};

} // namespace batch
