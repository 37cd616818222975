/*
 * Checks the profile reader and writer: `profile::readString`, and `profile::Document` with its
 * load, set and save. `writeValue` stores a value the way the program does, and most tests compare
 * the file's exact bytes afterwards. They check that comments, line breaks, the byte order mark
 * and undecodable bytes all survive a write. They also cover the reading rules (trimmed blanks,
 * one pair of quotes removed, case-insensitive names, first section and key win), refusal of names
 * and values that could not read back, and failed writes that leave the old file whole. The
 * written file is also read by Python's `configparser`. `init` gives every test function, and
 * every data row, a fresh folder.
 */
#include "FileContents.h"
#include "TestFiles.h"
#include "FileSizeLimit.h"
#include "ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// One value stored as the program stores values: read the document, change
// it, write it back with one rewrite.
bool writeValue(const QString &file, const QString &section, const QString &key, const QString &value)
{
    // `&&` stops at the first failure: a failed load writes nothing, and neither does a refused
    // `setValue`. Because writing into a new file succeeds here, load must accept a file that does
    // not exist yet.
    profile::Document document;
    return document.load(file) && document.setValue(section, key, value) && document.save(file);
}


// The values that are hard to keep in a one-line text format.
struct AwkwardValue {
    // Used as the QtTest row name and as the failure message in the `configparser` test.
    const char *name;
    QString value;
};

// Every value here must read back unchanged through `readString`, and must also appear through
// `configparser` as `asStoredInFile` predicts.
QList<AwkwardValue> awkwardValues()
{
    return {
        {"empty", QString()},
        {"plain", QStringLiteral("500")},
        {"leading blanks", QStringLiteral("   left")},
        {"trailing blank", QStringLiteral("Done: ")},
        {"blanks at both ends", QStringLiteral("  both  ")},
        {"only blanks", QStringLiteral("   ")},
        {"tab at the end", QStringLiteral("tab\t")},
        {"equals signs", QStringLiteral("a=b==c=")},
        {"leading equals", QStringLiteral("=x")},
        {"semicolon", QStringLiteral(";not a comment")},
        {"hash", QStringLiteral("# not a comment")},
        {"inner semicolon", QStringLiteral("a ; b")},
        {"quoted", QStringLiteral("\"quoted\"")},
        {"two quotes", QStringLiteral("\"\"")},
        {"one quote", QStringLiteral("\"")},
        {"opening quote", QStringLiteral("\"open")},
        {"closing quote", QStringLiteral("close\"")},
        {"quotes and blanks", QStringLiteral(" \" x \" ")},
        {"looks like a section", QStringLiteral("[Allgemein]")},
        {"windows path", QStringLiteral("C:\\Bilder\\Neu Ordner\\")},
        {"percent", QStringLiteral("100%(x)s")},
        {"non-ASCII", QStringLiteral("Grüße ÄÖÜ ß – 日本語 😀")},
        {"non-breaking space at the end", QStringLiteral("nbsp\u00a0")},
        {"1023 characters", QString(1023, u'a')},
        {"1024 characters", QString(1024, u'b')},
        {"5000 characters", QStringLiteral("/home/user/") + QString(4989, u'ü')},
    };
}

// The quoting rule as documented: quotes exactly where the value would not read
// back unchanged without them.
QString asStoredInFile(const QString &value)
{
    // Either end counts, and `QChar::isSpace` also matches tab and the non-breaking space; for
    // example, `"  both  "` becomes `"\"  both  \""`.
    const bool blankAtEnd = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    // A value already wrapped in quotes gets a second pair, so `"x"` is stored as `""x""` and the
    // reader's single-pair strip returns `"x"`; a lone `"` is too short to count.
    const bool quotedAlready = value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"');
    return (blankAtEnd || quotedAlready) ? u'"' + value + u'"' : value;
}

} // namespace

class TestProfileFile : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls `init` before each test function and before each of its data rows, so the
    // file-count checks never see files from an earlier row.
    void init();

    void writtenValueReadsBackUnchanged_data();
    void writtenValueReadsBackUnchanged();
    void readingRules_data();
    void readingRules();
    void missingFileSectionOrKeyReadsEmpty();
    void namesMatchRegardlessOfCase();
    void writeKeepsEveryOtherLine_data();
    void writeKeepsEveryOtherLine();
    void newFileHoldsKeysInOrderOfWriting();
    void commonIniReaderReadsWrittenFile();
    void refusedWriteLeavesFileUntouched_data();
    void refusedWriteLeavesFileUntouched();
    void failedWriteReturnsFalse();
    void fullDiskLeavesOldFileIntact();
    void garbageIsSurvived_data();
    void garbageIsSurvived();
    void rewriteKeepsTheFileMode_data();
    void rewriteKeepsTheFileMode();
    void documentChangesSeveralValuesInOneWrite();
    void documentListsSectionsAndValuesAsRead();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // A `unique_ptr`, so `init` can replace the folder; the old folder is deleted when its
    // `QTemporaryDir` is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProfileFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProfileFile::writtenValueReadsBackUnchanged_data()
{
    QTest::addColumn<QString>("value");
    for (const AwkwardValue &awkward : awkwardValues())
        QTest::newRow(awkward.name) << awkward.value;
}

void TestProfileFile::writtenValueReadsBackUnchanged()
{
    QFETCH(QString, value);
    const QString file = path("config.ini");

    // Once into a new file, once over an existing value, once beside others.
    QVERIFY(writeValue(file, "Allgemein", "custom_folder", value));
    QCOMPARE(profile::readString(file, "Allgemein", "custom_folder"), value);

    // Writing another value first makes the next write replace a line instead of creating one.
    QVERIFY(writeValue(file, "Allgemein", "custom_folder", "something else"));
    QVERIFY(writeValue(file, "Allgemein", "custom_folder", value));
    // The key added after the value shows that the stored value, quotes and all, did not swallow
    // or damage the following line.
    QVERIFY(writeValue(file, "Allgemein", "after", "x"));
    QCOMPARE(profile::readString(file, "Allgemein", "custom_folder"), value);
    QCOMPARE(profile::readString(file, "Allgemein", "after"), QStringLiteral("x"));
}

void TestProfileFile::readingRules_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("expected");

    // Blanks around both key and value are trimmed, and `KEY` matches the key name given.
    QTest::newRow("blanks around key and value") << QByteArray("[L]\n  KEY  =   Fertig   \n") << "Fertig";
    QTest::newRow("quotes keep trailing blank") << QByteArray("[L]\nKEY=\"Done: \"\n") << "Done: ";
    // Blanks outside the quotes are trimmed first, then the quotes are removed, so the blanks
    // inside them stay.
    QTest::newRow("blanks outside the quotes") << QByteArray("[L]\nKEY =  \" x \"  \n") << " x ";
    // Only the outer pair is removed, so `""x""` reads as `"x"`.
    QTest::newRow("only one pair of quotes goes") << QByteArray("[L]\nKEY=\"\"x\"\"\n") << "\"x\"";
    QTest::newRow("unbalanced quote stays") << QByteArray("[L]\nKEY=\"x\n") << "\"x";
    // An empty value stays empty; it does not take the next line's value.
    QTest::newRow("empty value") << QByteArray("[L]\nKEY=\nOTHER=y\n") << "";
    QTest::newRow("split at the first equals") << QByteArray("[L]\nKEY=a=b\n") << "a=b";
    QTest::newRow("semicolon comment line") << QByteArray("[L]\n;KEY=old\nKEY=new\n") << "new";
    QTest::newRow("hash comment line") << QByteArray("[L]\n  # KEY=old\nKEY=new\n") << "new";
    QTest::newRow("first key wins") << QByteArray("[L]\nKEY=first\nKEY=second\n") << "first";
    // The key appears only in a second `[L]` section, and only the first section of a name is
    // read, so the result is empty.
    QTest::newRow("first section wins") << QByteArray("[L]\nA=1\n[M]\nKEY=m\n[L]\nKEY=late\n") << "";
    QTest::newRow("key of another section") << QByteArray("[M]\nKEY=m\n[L]\nOTHER=x\n") << "";
    // A key before any header belongs to no section.
    QTest::newRow("key before any section") << QByteArray("KEY=loose\n[L]\n") << "";
    QTest::newRow("blanks inside brackets") << QByteArray("[ L ]\nKEY=v\n") << "v";
    // Anything after the closing bracket of a header is ignored.
    QTest::newRow("text after the header") << QByteArray("[L] ; comment\nKEY=v\n") << "v";
    QTest::newRow("windows line breaks") << QByteArray("[L]\r\nKEY=v\r\n") << "v";
    QTest::newRow("no final line break") << QByteArray("[L]\nKEY=v") << "v";
    // A UTF-8 byte order mark before the first header is skipped.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[L]\nKEY=v\n") << "v";
    QTest::newRow("utf-8 text") << QByteArray("[L]\nKEY=Gr\xC3\xBC\xC3\x9F\x65\n") << "Grüße";
}

void TestProfileFile::readingRules()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, expected);
    const QString file = path("vals.ini");
    QVERIFY(writeFile(file, contents));

    QCOMPARE(profile::readString(file, "L", "KEY"), expected);
}

void TestProfileFile::missingFileSectionOrKeyReadsEmpty()
{
    const QString file = path("config.ini");
    QCOMPARE(profile::readString(file, "Allgemein", "language"), QString());
    // Reading a file that does not exist must not create it.
    QVERIFY(!QFile::exists(file));

    QVERIFY(writeFile(file, "[Allgemein]\nlanguage=de\n"));
    QCOMPARE(profile::readString(file, "Andere", "language"), QString());
    QCOMPARE(profile::readString(file, "Allgemein", "cfyn"), QString());
    // A folder given as the file, or a path whose folders do not exist, also reads as empty.
    QCOMPARE(profile::readString(m_dir->path(), "Allgemein", "language"), QString());
    QCOMPARE(profile::readString(path("no/such/folder/config.ini"), "Allgemein", "language"), QString());
}

void TestProfileFile::namesMatchRegardlessOfCase()
{
    const QString file = path("config.ini");
    QVERIFY(writeFile(file, "[Allgemein]\nLanguage=de\n"));

    QCOMPARE(profile::readString(file, "ALLGEMEIN", "language"), QStringLiteral("de"));
    QCOMPARE(profile::readString(file, "allgemein", "LANGUAGE"), QStringLiteral("de"));

    // A write in another case replaces the key instead of adding a second one.
    QVERIFY(writeValue(file, "ALLGEMEIN", "language", "en"));
    // The key line is rewritten in the case the caller gave, while the header keeps the case it
    // had in the file.
    QCOMPARE(contentsOf(file), QByteArray("[Allgemein]\nlanguage=en\n"));
}

void TestProfileFile::writeKeepsEveryOtherLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    const QByteArray handWritten = "; Skalvo settings\n"
                                   "[Allgemein]\n"
                                   "# width in pixels\n"
                                   "new_picture_width = 640\n"
                                   "language=de\n"
                                   "\n"
                                   "[Andere]\n"
                                   "x=1\n";

    // Only the replaced line changes, written as `key=value` without the blanks it had; every
    // other line stays byte for byte.
    QTest::newRow("replace a value") << handWritten << "Allgemein" << "new_picture_width" << "800"
                                     << QByteArray("; Skalvo settings\n"
                                                   "[Allgemein]\n"
                                                   "# width in pixels\n"
                                                   "new_picture_width=800\n"
                                                   "language=de\n"
                                                   "\n"
                                                   "[Andere]\n"
                                                   "x=1\n");
    // A new key goes straight after the last key of its section, before the blank line that
    // separates sections.
    QTest::newRow("add a key at the end of its section")
        << handWritten << "Allgemein" << "cfyn" << "false"
        << QByteArray("; Skalvo settings\n"
                      "[Allgemein]\n"
                      "# width in pixels\n"
                      "new_picture_width = 640\n"
                      "language=de\n"
                      "cfyn=false\n"
                      "\n"
                      "[Andere]\n"
                      "x=1\n");
    QTest::newRow("add a key to the last section") << handWritten << "Andere" << "y" << "2"
                                                   << handWritten + "y=2\n";
    // A new section is appended after one blank line; the next row shows that a blank line already
    // at the end is not doubled.
    QTest::newRow("add a section") << handWritten << "Neu" << "k" << "v"
                                   << handWritten + "\n[Neu]\nk=v\n";
    QTest::newRow("add a section after a blank line") << handWritten + "\n" << "Neu" << "k" << "v"
                                                     << handWritten + "\n[Neu]\nk=v\n";
    // A file holding only blanks gets no extra separating line.
    QTest::newRow("add a section to a blank file") << QByteArray(" \n") << "Neu" << "k" << "v"
                                                   << QByteArray(" \n[Neu]\nk=v\n");
    // A missing final line break is added before the new line.
    QTest::newRow("last line without line break")
        << QByteArray("[Allgemein]\nlanguage=de") << "Allgemein" << "cfyn" << "true"
        << QByteArray("[Allgemein]\nlanguage=de\ncfyn=true\n");
    // An inserted line uses the file's own line break, here CR LF.
    QTest::newRow("windows line breaks stay")
        << QByteArray("[Allgemein]\r\nlanguage=de\r\n[B]\r\n") << "Allgemein" << "cfyn" << "true"
        << QByteArray("[Allgemein]\r\nlanguage=de\r\ncfyn=true\r\n[B]\r\n");
    QTest::newRow("replace keeps a windows line break")
        << QByteArray("[Allgemein]\r\nlanguage=de\r\n") << "Allgemein" << "language" << "en"
        << QByteArray("[Allgemein]\r\nlanguage=en\r\n");
    QTest::newRow("byte order mark stays") << QByteArray("\xEF\xBB\xBF[A]\nk=1\n") << "A" << "k" << "2"
                                           << QByteArray("\xEF\xBB\xBF[A]\nk=2\n");
    // The length 23 is given because of the embedded zero byte, which would otherwise end the
    // literal: 4 + 4 + 3 + 8 + 4 bytes.
    QTest::newRow("undecodable bytes elsewhere stay")
        << QByteArray("[A]\nk=1\n\xFF\xFE\x00garbage\n[B]\n", 23) << "A" << "k" << "2"
        << QByteArray("[A]\nk=2\n\xFF\xFE\x00garbage\n[B]\n", 23);
}

void TestProfileFile::writeKeepsEveryOtherLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const QString file = path("config.ini");
    QVERIFY(writeFile(file, before));

    QVERIFY(writeValue(file, section, key, value));
    QCOMPARE(contentsOf(file), after);
}

void TestProfileFile::newFileHoldsKeysInOrderOfWriting()
{
    const QString file = path("config.ini");
    // A new file gets its header from the first write, with no blank line before it.
    QVERIFY(writeValue(file, "Allgemein", "new_picture_width", "500"));
    QVERIFY(writeValue(file, "Allgemein", "same_directory", "true"));
    // Overwriting a key keeps its place, so the order stays the order of first writing.
    QVERIFY(writeValue(file, "Allgemein", "new_picture_width", "640"));
    QVERIFY(writeValue(file, "Allgemein", "cfyn", "false"));

    QCOMPARE(contentsOf(file), QByteArray("[Allgemein]\n"
                                          "new_picture_width=640\n"
                                          "same_directory=true\n"
                                          "cfyn=false\n"));
}

void TestProfileFile::commonIniReaderReadsWrittenFile()
{
    // The interoperability check is skipped where `python3` is missing.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is not installed");

    const QString file = path("config.ini");
    // A hand-written line with blanks around `=` and a comment line must stay readable to
    // `configparser`.
    QVERIFY(writeFile(file, "; written by hand\n[Allgemein]\nlanguage = de\n"));
    const QList<AwkwardValue> values = awkwardValues();
    for (int i = 0; i < values.size(); ++i)
        QVERIFY(writeValue(file, "Allgemein", QStringLiteral("key%1").arg(i), values[i].value));
    // `configparser` lowercases option names by default, so this key is looked up as `files_ready`
    // further down.
    QVERIFY(writeValue(file, "Language", "FILES_READY", "Fertig: "));

    // `interpolation=None` stops `configparser` from treating the `%` in `100%(x)s` as a
    // reference.
    const char *script = "import configparser, json, sys\n"
                         "p = configparser.ConfigParser(interpolation=None)\n"
                         "p.read(sys.argv[1], encoding='utf-8')\n"
                         "print(json.dumps({s: dict(p[s]) for s in p.sections()}))\n";
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(python, {"-c", QString::fromLatin1(script), file});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QJsonObject sections = QJsonDocument::fromJson(process.readAllStandardOutput()).object();

    const QJsonObject general = sections.value("Allgemein").toObject();
    QCOMPARE(general.value("language").toString(), QStringLiteral("de"));
    for (int i = 0; i < values.size(); ++i) {
        const QString key = QStringLiteral("key%1").arg(i);
        QVERIFY2(general.contains(key), values[i].name);
        // `configparser` keeps quotes as part of the value, so each value must appear as
        // `asStoredInFile` writes it.
        QCOMPARE(general.value(key).toString(), asStoredInFile(values[i].value));
    }
    QCOMPARE(sections.value("Language").toObject().value("files_ready").toString(),
             QStringLiteral("\"Fertig: \""));
}

void TestProfileFile::refusedWriteLeavesFileUntouched_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // A line break or carriage return in the value would split the line, so the write is refused.
    QTest::newRow("line break in value") << "Allgemein" << "custom_folder" << "/a\n/b";
    QTest::newRow("carriage return in value") << "Allgemein" << "custom_folder" << "/a\r/b";
    QTest::newRow("line break in key") << "Allgemein" << "a\nb" << "v";
    QTest::newRow("equals in key") << "Allgemein" << "a=b" << "v";
    // `configparser` also splits at `:`, so a key holding a colon could not read back and is
    // refused.
    QTest::newRow("colon in key") << "Allgemein" << "a:b" << "v";
    QTest::newRow("empty key") << "Allgemein" << "" << "v";
    // The reader trims blanks at a key's ends, so such a key could not be found again and is
    // refused.
    QTest::newRow("key with blanks at an end") << "Allgemein" << " key" << "v";
    QTest::newRow("key that reads as a comment") << "Allgemein" << ";key" << "v";
    QTest::newRow("key that reads as a header") << "Allgemein" << "[key" << "v";
    QTest::newRow("bracket in section") << "All]gemein" << "key" << "v";
    QTest::newRow("line break in section") << "All\ngemein" << "key" << "v";
    QTest::newRow("empty section") << "" << "key" << "v";
}

void TestProfileFile::refusedWriteLeavesFileUntouched()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString file = path("config.ini");
    const QByteArray before = "[Allgemein]\ncustom_folder=/old\n";
    QVERIFY(writeFile(file, before));

    // A refused write returns false and leaves the file's bytes unchanged.
    QVERIFY(!writeValue(file, section, key, value));
    QCOMPARE(contentsOf(file), before);
    // No helper or temporary file may be left beside the profile file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"config.ini"});
}

void TestProfileFile::failedWriteReturnsFalse()
{
    // Root writes into read-only folders, so the failures are made of paths
    // that no one can write.
    QVERIFY(writeFile(path("plainfile"), "x"));
    // A folder below a regular file cannot be created, not even by root, so saving must fail and
    // leave the plain file as it was.
    QVERIFY(!writeValue(path("plainfile/config.ini"), "Allgemein", "k", "v"));
    QCOMPARE(contentsOf(path("plainfile")), QByteArray("x"));

    // A folder sits where the profile file should be, so saving must fail and leave the folder in
    // place.
    QVERIFY(QDir(m_dir->path()).mkdir("config.ini"));
    QVERIFY(!writeValue(path("config.ini"), "Allgemein", "k", "v"));
    QVERIFY(QFileInfo(path("config.ini")).isDir());
}

void TestProfileFile::fullDiskLeavesOldFileIntact()
{
#ifdef Q_OS_UNIX
    const QString file = path("config.ini");
    // The file is over 8000 bytes, so any rewrite must exceed the 4096-byte limit set below.
    const QByteArray before = "[Allgemein]\ncustom_folder=/old\n" + QByteArray(8000, ';') + '\n';
    QVERIFY(writeFile(file, before));

    bool written = true;
    {
        // The limit lives only in this block; its destructor restores the old limit before the
        // checks run. `QSKIP` also leaves through that destructor.
        FileSizeLimit limit(4096);
        if (!limit.isActive())
            QSKIP("cannot limit the file size here");
        written = writeValue(file, "Allgemein", "custom_folder", "/new");
    }
    QVERIFY(!written);
    QCOMPARE(contentsOf(file), before);
    // `QDir::Hidden` is included so a leftover dot-named temporary file would also show.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.ini"});

    // Once the limit is lifted, the same write succeeds, so the failure left nothing behind that
    // blocks it.
    QVERIFY(writeValue(file, "Allgemein", "custom_folder", "/new"));
    QCOMPARE(profile::readString(file, "Allgemein", "custom_folder"), QStringLiteral("/new"));
#else
    QSKIP("needs a file size limit");
#endif
}

void TestProfileFile::garbageIsSurvived_data()
{
    QTest::addColumn<QByteArray>("garbage");

    QByteArray binary(64 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same 64 KiB of bytes on every run.
    QRandomGenerator random(42);
    for (char &byte : binary)
        byte = char(random.bounded(256));
    QTest::newRow("binary bytes") << binary;

    QByteArray noEquals;
    for (int i = 0; i < 1000; ++i)
        noEquals += "just some words without a separator [ ] \t\r\n";
    QTest::newRow("lines without equals") << noEquals;

    QTest::newRow("very long line") << QByteArray(8 * 1024 * 1024, 'x');
    // A value made of 8 MiB of quote characters tests the quote handling on a very long line.
    QTest::newRow("very long key line") << "[Long]\nkey=" + QByteArray(8 * 1024 * 1024, '"') + '\n';

    // 50 MB of mixed lines: headers, keys, comments, binary.
    QByteArray block;
    // About 1 MiB of mixed lines, repeated 50 times, gives about 50 MiB.
    while (block.size() < 1024 * 1024)
        block += "[Section]\nkey=value\n; comment\nno separator here\n" + binary.left(200) + '\n';
    QTest::newRow("50 MB") << block.repeated(50);
}

void TestProfileFile::garbageIsSurvived()
{
    QFETCH(QByteArray, garbage);
    const QString file = path("config.ini");
    // The added line break keeps the garbage's last line from merging with the header.
    QVERIFY(writeFile(file, garbage + "\n[Allgemein]\nlanguage=de\n"));

    QCOMPARE(profile::readString(file, "Allgemein", "language"), QStringLiteral("de"));
    // The result is ignored; the read only has to return on keys scattered through the garbage.
    profile::readString(file, "Section", "key");

    QVERIFY(writeValue(file, "Allgemein", "language", "en"));
    QCOMPARE(profile::readString(file, "Allgemein", "language"), QStringLiteral("en"));
    // The garbage before the section must be kept byte for byte.
    QVERIFY(contentsOf(file).startsWith(garbage));
}

void TestProfileFile::rewriteKeepsTheFileMode_data()
{
    QTest::addColumn<int>("mode");
    // Tests run as root, who may write a read-only file: it must stay read-only.
    QTest::newRow("read-only") << 0444;
    QTest::newRow("owner only") << 0600;
    QTest::newRow("group writable") << 0664;
}

void TestProfileFile::rewriteKeepsTheFileMode()
{
#ifdef Q_OS_UNIX
    QFETCH(int, mode);
    const QString file = path("config.ini");
    QVERIFY(writeFile(file, "[Allgemein]\nlanguage=de\n"));
    // `access(W_OK)` fails for a normal user on 0444, so the check skips unless the user can write
    // it (root).
    QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(mode)) == 0);
    if (::access(QFile::encodeName(file).constData(), W_OK) != 0)
        QSKIP("only a user who may write a read-only file (root) can show this");

    QVERIFY(writeValue(file, "Allgemein", "language", "en"));

    QCOMPARE(profile::readString(file, "Allgemein", "language"), QStringLiteral("en"));
    struct stat after;
    QVERIFY(::stat(QFile::encodeName(file).constData(), &after) == 0);
    // Only the permission bits are compared; `07777` masks off the file type.
    QCOMPARE(int(after.st_mode & 07777), mode);
#else
    QSKIP("POSIX file modes");
#endif
}

void TestProfileFile::documentChangesSeveralValuesInOneWrite()
{
    const QString file = path("config.ini");
    QVERIFY(writeFile(file, "; kept\n[Allgemein]\na=1\n"));
    profile::Document document;
    QVERIFY(document.load(file));
    QCOMPARE(document.value("allgemein", "A"), QStringLiteral("1"));

    QVERIFY(document.setValue("Allgemein", "a", "2"));
    QVERIFY(document.setValue("Allgemein", "b", " blank "));
    // A refused value leaves the document's earlier changes in place.
    QVERIFY(!document.setValue("Allgemein", "c", "two\nlines"));
    QCOMPARE(contentsOf(file), QByteArray("; kept\n[Allgemein]\na=1\n")); // nothing written yet
    QVERIFY(document.save(file));

    // `a` is replaced where it stood, and `b` is added with quotes because of its blanks at both
    // ends.
    QCOMPARE(contentsOf(file), QByteArray("; kept\n[Allgemein]\na=2\nb=\" blank \"\n"));

    QVERIFY(QDir(m_dir->path()).mkdir("folder.ini"));
    // A failed load clears the document, so its contents are empty afterwards.
    QVERIFY(!document.load(path("folder.ini")));
    QVERIFY(document.contents().isEmpty());
}

// The listing agrees with value(): the first section and key of a name count.
void TestProfileFile::documentListsSectionsAndValuesAsRead()
{
    profile::Document document;
    // `setContents` reads text without a file; a second `[ONE]`, a repeated `a`, a line with no
    // `=` and a `#` comment are each left out.
    document.setContents("\xEF\xBB\xBF; comment\r\n[ One ]\r\nA = 1\r\nb=\" two \"\r\na=again\r\nno equals\r\n"
                         "[two]\n#x=y\nc=3\n[ONE]\nd=4\n[Empty]\n");
    // Section names are listed trimmed, in their first spelling, with no case-insensitive
    // duplicates.
    QCOMPARE(document.sections(), (QStringList{"One", "two", "Empty"}));
    using Values = QList<QPair<QString, QString>>;
    // Keys are listed in their file spelling, and values come back unquoted.
    QCOMPARE(document.values("one"), (Values{{"A", "1"}, {"b", " two "}}));
    QCOMPARE(document.values("TWO"), (Values{{"c", "3"}}));
    QCOMPARE(document.values("Empty"), Values{});
    QCOMPARE(document.values("missing"), Values{});
    for (const auto &[key, value] : document.values("One"))
        QCOMPARE(document.value("One", key), value);
}

// Runs without any GUI application object.
QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
