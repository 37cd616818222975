#pragma once
// Opening a picture to read it. Only a regular file is opened (after
// following links): opening a FIFO would wait for a writer for ever, and a
// device is no picture. Reasons are part of the component's sentences.

#include <QByteArray>
#include <QString>

namespace imaging {

class SourceFile {
public:
    explicit SourceFile(const QString &path);
    ~SourceFile();
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    // Why the file cannot be read, e.g. "the file does not exist"; empty once
    // it is open.
    QString error() const { return m_error; }
    qint64 size() const { return m_size; }

    // Up to maxBytes from the start of the file (less if it shrank since it
    // was opened); sets error() when reading fails.
    QByteArray read(qint64 maxBytes);

private:
    int m_fd = -1;
    qint64 m_size = 0;
    QString m_error;
};

// The system's text for an error number, safe on any thread.
QString systemErrorText(int errorNumber);

} // namespace imaging
