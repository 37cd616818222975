#pragma once
// A picture file opened for reading, once: every reader of the picture (the
// header readers, the decoders, the batch's measurement) reads through this
// one descriptor, so that the file that was checked is the file that is read.
// Only a regular file is opened (after following links): opening a FIFO
// would wait for a writer for ever, and a device is no picture. Reasons are
// part of the callers' sentences.

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace picture {

class SourceFile {
public:
    explicit SourceFile(const QString &path);
    // The file already open at descriptor (which the caller keeps), read
    // through a descriptor of its own; refused unless it is a regular file.
    static SourceFile ofDescriptor(int descriptor);
    ~SourceFile();
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    // Why the file cannot be read, e.g. "the file does not exist"; empty once
    // it is open.
    QString error() const { return m_error; }
    qint64 size() const { return m_status.st_size; }
    // The open file's status, to tell it from another file under any name.
    const struct stat &status() const { return m_status; }
    int descriptor() const { return m_fd; }

    // Up to maxBytes from the start of the file (less if it is shorter);
    // sets error() when reading fails.
    QByteArray read(qint64 maxBytes);
    // Up to count bytes from offset into buffer: how many were read, 0 at
    // the end of the file, -1 (and error() set) when reading fails.
    qint64 readAt(qint64 offset, char *buffer, qint64 count);

    SourceFile(SourceFile &&other) noexcept;

private:
    SourceFile() = default;
    int m_fd = -1;
    struct stat m_status {};
    QString m_error;
};

// The system's text for an error number, safe on any thread.
QString systemErrorText(int errorNumber);

// Why a file of this kind (not a regular file) is not read, as error() says it.
QString notARegularFile(mode_t mode);
// Why a file cannot be opened, as error() says it.
QString openFailure(int errorNumber);

} // namespace picture
