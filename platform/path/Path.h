#pragma once
// A path as the file system knows it: its bytes, whatever they are. Names
// come from the file system as bytes and go back to it as the same bytes;
// they become text only for people (shown()) and for what keeps text (a
// setting, a folder chooser: text()). A path typed by a person is made with
// fromText, the one way in from text.

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QList>
#include <QString>

namespace filepath {

class Path {
public:
    Path() = default;

    // The bytes the file system gave (a folder's entry, a list of paths, the
    // program's own arguments before they are read as text).
    static Path fromNative(QByteArray bytes);
    // What a person typed or a setting holds: UTF-8, each byte held as the
    // lone surrogate U+DC80 + byte (as the program reads its arguments, see
    // FilePath.h) given back as that byte.
    static Path fromText(const QString &text);

    const QByteArray &native() const { return m_bytes; }
    // NUL-ended, for the system's calls.
    const char *c_str() const { return m_bytes.constData(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    qsizetype byteCount() const { return m_bytes.size(); }
    bool isAbsolute() const { return m_bytes.startsWith('/'); }
    bool endsWith(QByteArrayView tail) const { return m_bytes.endsWith(tail); }

    // This folder and below joined by one "/" (the root's "/" is not
    // doubled); an empty side gives the other.
    Path operator/(const Path &below) const;
    // Before the last "/" ("a/b" is "a", "/a" is "/", "a" is empty) and after it.
    Path folder() const;
    Path fileName() const;
    // The names between the separators, empty ones left out ("a//b/" is a, b).
    QList<Path> names() const;
    // Without its last count characters: a character is a valid UTF-8
    // sequence or a byte that is not part of one.
    Path withoutLastCharacters(int count) const;
    Path chopped(qsizetype bytes) const { return fromNative(m_bytes.chopped(bytes)); }

    // Whether every byte is part of valid UTF-8.
    bool isValidUtf8() const;
    // For people, the one place a path is shown: valid UTF-8 as it reads,
    // each other byte as \xE4, control characters as \n, \t or \x1B, so a
    // line stays one line and every name can be told apart.
    QString shown() const;
    // For what keeps text (settings, Qt's file dialogs): valid UTF-8 decoded,
    // every other byte held (fromText reads it back whole).
    QString text() const;

    friend bool operator==(const Path &a, const Path &b) { return a.m_bytes == b.m_bytes; }
    friend bool operator!=(const Path &a, const Path &b) { return a.m_bytes != b.m_bytes; }
    friend bool operator<(const Path &a, const Path &b) { return a.m_bytes < b.m_bytes; }
    friend size_t qHash(const Path &path, size_t seed = 0) { return qHash(path.m_bytes, seed); }

private:
    explicit Path(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    QByteArray m_bytes;
};

} // namespace filepath
