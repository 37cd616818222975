#pragma once
// The paths of --files-from, read one at a time as the walk takes them, so a
// list of any length costs no more memory than the pictures it names: one a
// line, or each ending in a NUL byte (find -print0). A list is bytes: each
// path is kept as its bytes, so a name that is not valid UTF-8 is kept whole.

#include "Path.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace convert {

class FilesFrom {
public:
    // name: a file, or "-" for standard input (left open at the end).
    FilesFrom(const QString &name, bool nullSeparated);
    ~FilesFrom();
    FilesFrom(const FilesFrom &) = delete;
    FilesFrom &operator=(const FilesFrom &) = delete;

    // Why the list cannot be opened; empty once it is open.
    QString openError() const { return m_openError; }

    // The next path; nothing at the end of the list or when reading fails
    // (readError() then says why). Empty entries are passed over; an entry
    // longer than any path is given as it starts, marked too long (tooLong()).
    std::optional<filepath::Path> next();
    bool tooLong() const { return m_tooLong; }
    QString readError() const { return m_readError; }

private:
    bool fill();

    int m_fd = -1;
    bool m_ownsFd = false;
    const char m_separator;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_atEnd = false;
    bool m_tooLong = false;
    QString m_openError;
    QString m_readError;
};

} // namespace convert
