/*
 * Checks `filepath::Path`, a value that holds a path as raw bytes. `fromNative` and `fromText`
 * build it; `native` and `c_str` return the bytes, `text` gives a reversible string, and `shown`
 * gives an escaped form for people. `/`, `folder`, `fileName` and `names` join and split on
 * slashes. `withoutLastCharacters` trims by whole characters. Equality and hashing follow the
 * bytes alone, so paths built from bytes or from text compare equal whenever their bytes match.
 */
#include "Path.h"

#include <QSet>
#include <QTest>

using filepath::Path;

// The path value: bytes in, the same bytes out, text only for people and for
// what keeps text.
class TestPath : public QObject {
    Q_OBJECT

private slots:
    void bytesComeBackWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("/pics/a.jpg") << "/pics/a.jpg";
        QTest::newRow("UTF-8") << QByteArray("K\xC3\xA4se.jpg") << QString::fromUtf8("K\xC3\xA4se.jpg");
        // A lone E4 byte is not UTF-8, so `shown` writes it as a `\x` escape in upper-case hex,
        // while `text` still brings the byte back.
        QTest::newRow("Latin-1 byte") << QByteArray("K\xE4se.jpg") << "K\\xE4se.jpg";
        // C3 is the lead byte of a two-byte sequence with nothing after it, so the lone byte is
        // escaped on its own.
        QTest::newRow("cut sequence") << QByteArray("a\xC3.jpg") << "a\\xC3.jpg";
        // C0 AF is an overlong encoding of `/`; it must not decode to a slash, so both bytes are
        // escaped.
        QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF.jpg") << "a\\xC0\\xAF.jpg";
        // ED A0 80 would encode a UTF-16 surrogate, which UTF-8 forbids, so all three bytes are
        // escaped one by one.
        QTest::newRow("surrogate in UTF-8") << QByteArray("a\xED\xA0\x80") << "a\\xED\\xA0\\x80";
        QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x93\xB7.jpg") << QString::fromUtf8("\xF0\x9F\x93\xB7.jpg");
        // Control characters that have a C escape are shown as `\n` and `\t`, so a shown name
        // stays on one line.
        QTest::newRow("line break and tab") << QByteArray("a\nb\tc.jpg") << "a\\nb\\tc.jpg";
        // ESC has no short escape and shows as `\x1B`; the valid two-byte C1 control C2 85 shows
        // as a single `\x85`, one escape for the character.
        QTest::newRow("escape and C1 control") << QByteArray("a\x1B\xC2\x85.jpg") << "a\\x1B\\x85.jpg";
        // A literal backslash is not doubled, so `shown` cannot be reversed;
        // `equalityAndHashFollowTheBytes` relies on this.
        QTest::newRow("a backslash stays one") << QByteArray("a\\xE4.jpg") << "a\\xE4.jpg";
        QTest::newRow("every high byte") << QByteArray("\x80\xBF\xFE\xFF") << "\\x80\\xBF\\xFE\\xFF";
    }

    // Bytes to text for what keeps text and back are the same bytes; the
    // shown form escapes what is not readable text.
    void bytesComeBackWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const Path path = Path::fromNative(bytes);
        QCOMPARE(path.native(), bytes);
        // Even stray bytes must survive the round trip through `text` and `fromText` unchanged.
        QCOMPARE(Path::fromText(path.text()).native(), bytes);
        QCOMPARE(path.shown(), shown);
        QCOMPARE(QByteArray(path.c_str()), bytes);
    }

    // What a person typed is UTF-8; a byte held by the program's reading of
    // its arguments is that byte.
    void typedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "out/klein" << QByteArray("out/klein") << true;
        QTest::newRow("umlaut") << QString::fromUtf8("gr\xC3\xB6\xC3\x9F") << QByteArray("gr\xC3\xB6\xC3\x9F") << true;
        // `text` holds a stray byte B as the code unit U+DC00+B, so U+DCE4 turns back into the
        // byte E4; the result is not valid UTF-8.
        QTest::newRow("held byte") << QString::fromUtf16(u"K\xDCE4se") << QByteArray("K\xE4se") << false;
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x93\xB7") << QByteArray("\xF0\x9F\x93\xB7") << true;
        // An empty string gives no bytes and still counts as valid UTF-8.
        QTest::newRow("empty") << QString() << QByteArray() << true;
    }

    void typedText()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const Path path = Path::fromText(typed);
        QCOMPARE(path.native(), bytes);
        QCOMPARE(path.isValidUtf8(), valid);
        // `text` returns exactly the string that was typed, held bytes included.
        QCOMPARE(path.text(), typed);
    }

    void joinAndSplit_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("joined");
        QTest::addColumn<QByteArray>("folderAgain");
        QTest::newRow("folder and name") << QByteArray("/a/b") << QByteArray("c.jpg") << QByteArray("/a/b/c.jpg")
                                         << QByteArray("/a/b");
        // Joining onto `/` must not make `//c.jpg`, and `folder` of `/c.jpg` gives `/` back rather
        // than an empty path.
        QTest::newRow("the root's slash kept single") << QByteArray("/") << QByteArray("c.jpg")
                                                     << QByteArray("/c.jpg") << QByteArray("/");
        QTest::newRow("relative") << QByteArray("a") << QByteArray("K\xE4se.jpg") << QByteArray("a/K\xE4se.jpg")
                                  << QByteArray("a");
        // An empty folder joins to the bare name, and the folder of a bare name is empty.
        QTest::newRow("empty folder") << QByteArray() << QByteArray("c.jpg") << QByteArray("c.jpg") << QByteArray();
        // A name may itself hold slashes; `folder` removes only the last component, giving `/a/x`.
        QTest::newRow("folders below") << QByteArray("/a") << QByteArray("x/y.jpg") << QByteArray("/a/x/y.jpg")
                                       << QByteArray("/a/x");
    }

    void joinAndSplit()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, joined);
        QFETCH(QByteArray, folderAgain);
        const Path path = Path::fromNative(folder) / Path::fromNative(name);
        QCOMPARE(path.native(), joined);
        QCOMPARE(path.folder().native(), folderAgain);
        // The expected name is the part after the last slash; `lastIndexOf` returns -1 when there
        // is none, so `mid(0)` keeps the whole name.
        QCOMPARE(path.fileName().native(), name.mid(name.lastIndexOf('/') + 1));
        // Joining an empty `Path` leaves the folder exactly as it was, with no trailing slash
        // added.
        QCOMPARE((Path::fromNative(folder) / Path()).native(), folder);
    }

    void namesLeaveOutEmptyOnes()
    {
        QList<QByteArray> names;
        // The leading, doubled and trailing slashes yield no empty names, and the byte FF stays
        // inside its name.
        for (const Path &name : Path::fromNative("/a//b\xFF/c/").names())
            names << name.native();
        QCOMPARE(names, (QList<QByteArray>{"a", "b\xFF", "c"}));
    }

    // A character is a valid UTF-8 sequence or a stray byte: the output name
    // rules drop characters, never half of one.
    void withoutLastCharacters_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("left");
        // Four characters, `JPEG`, go, leaving the dot.
        QTest::newRow("extension") << QByteArray("Photo.JPEG") << 4 << QByteArray("Photo.");
        // The tail holds five characters, `a . j ä g`; removing four leaves `a`, since the
        // two-byte `ä` counts as one character.
        QTest::newRow("umlaut in the tail") << QByteArray("a.j\xC3\xA4g") << 4 << QByteArray("a");
        // `ab\xE4.gi` holds six characters; the stray E4 counts as one, so removing four (`E4 . g
        // i`) leaves `ab`.
        QTest::newRow("stray byte in the tail") << QByteArray("ab\xE4.gi") << 4 << QByteArray("ab");
        // Asking for more characters than there are gives an empty path, not an error.
        QTest::newRow("shorter than count") << QByteArray("abc") << 4 << QByteArray();
    }

    void withoutLastCharacters()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        QFETCH(QByteArray, left);
        QCOMPARE(Path::fromNative(bytes).withoutLastCharacters(count).native(), left);
    }

    // The same bytes are the same path however they were made; names that
    // differ in one byte, or that show alike, are not.
    void equalityAndHashFollowTheBytes()
    {
        const Path fromBytes = Path::fromNative("K\xE4se.jpg");
        // U+DCE4 is the text form of the byte E4, so this path holds the same bytes as
        // `fromBytes`.
        const Path fromTyped = Path::fromText(QString::fromUtf16(u"K\xDCE4se.jpg"));
        QCOMPARE(fromBytes, fromTyped);
        QCOMPARE(qHash(fromBytes), qHash(fromTyped));
        const Path utf8 = Path::fromNative("K\xC3\xA4se.jpg");
        QVERIFY(utf8 != fromBytes);
        // The backslash, `x`, `E` and `4` here are four real characters, which happen to show
        // exactly like the escaped byte.
        const Path lookalike = Path::fromNative("K\\xE4se.jpg");
        QCOMPARE(lookalike.shown(), fromBytes.shown()); // deliberate: shown alike, still two files
        QVERIFY(lookalike != fromBytes);
        const QSet<Path> set{fromBytes, fromTyped, utf8, lookalike};
        // Of the four inserts, `fromBytes` and `fromTyped` are equal, so the set keeps three.
        QCOMPARE(set.size(), 3);
    }
};

QTEST_APPLESS_MAIN(TestPath)
#include "tst_path.moc"
