/*
 * Tests how ComponentRegistry keeps RegistryEntry records in a profile-style file, with one
 * bracketed section per program identifier and key=value lines such as the class id and library.
 * Tests build entries with a local helper, then put, find, remove, save and load them. Some tests
 * open a second registry on the same path, so only what reached the file is checked. Library paths
 * inside the registry's folder are stored relative to it, so a moved folder still resolves them.
 * Saving refuses entries that would not read back unchanged and leaves the file as it was.
 */
#include "com/ComponentRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace com;

namespace {

// Builds an entry whose class id is stored as upper-case text in braces, e.g.
// {11111111-2222-3333-4444-555555555555}; clsid() parses it back to a QUuid for comparison.
RegistryEntry entry(const QString &progId, const QUuid &clsid, const QString &library)
{
    RegistryEntry e;
    e.progId = progId;
    e.set(ComponentRegistry::ClsidKey, clsid.toString(QUuid::WithBraces).toUpper());
    e.set(ComponentRegistry::LibraryKey, library);
    return e;
}

// Two fixed class ids, so tests can tell which entry survived a replace or a remove.
const QUuid FirstClass{"{11111111-2222-3333-4444-555555555555}"};
const QUuid SecondClass{"{66666666-7777-8888-9999-AAAAAAAAAAAA}"};

} // namespace

class TestComponentRegistry : public QObject {
    Q_OBJECT

private slots:
    // Loading a path that does not exist succeeds with no entries, so a first run needs no file.
    void missingFileIsAnEmptyRegistry()
    {
        QTemporaryDir dir;
        ComponentRegistry registry(dir.filePath("components.ini"));
        QString error;
        QVERIFY(registry.load(&error));
        QVERIFY(registry.entries().isEmpty());
    }

    // Writes through one registry and reads through a second on the same path, so only the file's
    // contents are seen; the description containing '=' checks that a value is not cut at an
    // equals sign.
    void savedEntriesLoadBackInOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("components.ini");
        ComponentRegistry written(path);
        RegistryEntry first = entry("First.Class", FirstClass, "first.so");
        first.set(ComponentRegistry::DescriptionKey, "A description = with an equals sign");
        written.put(first);
        written.put(entry("Second.Class", SecondClass, "second.so"));
        // save and load accept a null error pointer when the caller wants no message.
        QVERIFY(written.save(nullptr));

        ComponentRegistry read(path);
        QVERIFY(read.load(nullptr));
        QCOMPARE(read.entries().size(), 2);
        QCOMPARE(read.entries().at(0).progId, QStringLiteral("First.Class"));
        QCOMPARE(read.entries().at(0).clsid(), FirstClass);
        QCOMPARE(read.entries().at(0).value(ComponentRegistry::DescriptionKey),
                 QStringLiteral("A description = with an equals sign"));
        QCOMPARE(read.entries().at(1).progId, QStringLiteral("Second.Class"));
    }

    // Lookup ignores case but matches the whole identifier: the prefix qbProgressBar finds
    // nothing.
    void findIgnoresCase()
    {
        ComponentRegistry registry("unused.ini");
        registry.put(entry("qbProgressBar.qbProgress", FirstClass, "qb.so"));
        QVERIFY(registry.find("QBPROGRESSBAR.QBPROGRESS"));
        QVERIFY(!registry.find("qbProgressBar"));
    }

    // put replaces an entry with the same identifier or the same class id; New.Name shares
    // FirstClass with Old.Name, so the count stays 2 and Old.Name is gone.
    void putReplacesTheSameIdentifierOrClass()
    {
        ComponentRegistry registry("unused.ini");
        registry.put(entry("Old.Name", FirstClass, "a.so"));
        registry.put(entry("Other.Class", SecondClass, "b.so"));
        registry.put(entry("New.Name", FirstClass, "c.so"));
        QCOMPARE(registry.entries().size(), 2);
        QVERIFY(!registry.find("Old.Name"));
        QCOMPARE(registry.find("New.Name")->value(ComponentRegistry::LibraryKey), QStringLiteral("c.so"));
    }

    // removeClass reports whether the class was present (false for the never-added SecondClass),
    // and saving a registry left empty deletes its file rather than writing an empty one.
    void removingTheLastClassRemovesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("components.ini");
        ComponentRegistry registry(path);
        registry.put(entry("First.Class", FirstClass, "first.so"));
        QVERIFY(registry.save(nullptr));
        QVERIFY(QFile::exists(path));
        QVERIFY(!registry.removeClass(SecondClass));
        QVERIFY(registry.removeClass(FirstClass));
        QVERIFY(registry.save(nullptr));
        QVERIFY(!QFile::exists(path));
    }

    // storedLibraryPath makes paths inside the registry's folder, subfolders included, relative to
    // it and leaves other paths absolute; libraryOf resolves relative values against that folder
    // again.
    void libraryPathsInsideTheFolderAreStoredRelative()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("plugins"));
        // A second temporary folder gives a path sure to lie outside the registry's folder.
        QTemporaryDir elsewhere;
        ComponentRegistry registry(dir.filePath("components.ini"));

        QCOMPARE(registry.storedLibraryPath(dir.filePath("qbProgressBar.so")), QStringLiteral("qbProgressBar.so"));
        QCOMPARE(registry.storedLibraryPath(dir.filePath("plugins/x.so")), QStringLiteral("plugins/x.so"));
        const QString outside = elsewhere.filePath("x.so");
        QCOMPARE(registry.storedLibraryPath(outside), outside);

        RegistryEntry e = entry("A.B", FirstClass, "plugins/x.so");
        QCOMPARE(registry.libraryOf(e), QDir(dir.path()).filePath("plugins/x.so"));
        e.set(ComponentRegistry::LibraryKey, outside);
        QCOMPARE(registry.libraryOf(e), outside);
    }

    // Saves a relative library path, renames the folder from before to after, and checks that a
    // registry opened at the new place resolves the library under after.
    void movedFolderStillFindsItsLibraries()
    {
        QTemporaryDir root;
        QDir(root.path()).mkpath("before");
        ComponentRegistry registry(root.filePath("before/components.ini"));
        registry.put(entry("A.B", FirstClass, registry.storedLibraryPath(root.filePath("before/a.so"))));
        QVERIFY(registry.save(nullptr));
        QVERIFY(QDir(root.path()).rename("before", "after"));

        ComponentRegistry moved(root.filePath("after/components.ini"));
        QVERIFY(moved.load(nullptr));
        QCOMPARE(moved.libraryOf(*moved.find("A.B")), QDir(root.path()).filePath("after/a.so"));
    }

    // The file is an ordinary profile file: names match regardless of case,
    // comments and blanks are skipped, quotes keep blanks.
    void handWrittenFileIsRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("components.ini");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Also uses CRLF line ends and spaces around '='; inprocserver here is read as the library
        // key, as the LibraryKey check below shows.
        file.write("; by hand\r\n[First.Class]\r\nclsid = {11111111-2222-3333-4444-555555555555}\r\n"
                   "inprocserver=\" first.so \"\r\n\r\n[second.class]\r\nCLSID={66666666-7777-8888-9999-AAAAAAAAAAAA}\r\n");
        file.close();
        ComponentRegistry registry(path);
        QVERIFY(registry.load(nullptr));
        QCOMPARE(registry.entries().size(), 2);
        QCOMPARE(registry.find("FIRST.CLASS")->clsid(), FirstClass);
        QCOMPARE(registry.find("First.Class")->value(ComponentRegistry::LibraryKey), QStringLiteral(" first.so "));
        QCOMPARE(registry.find("Second.Class")->clsid(), SecondClass);
    }

    // An identifier or value that would read back as something else is not
    // written, and the registry on disk stays as it was.
    void unstorableEntryIsRefused_data()
    {
        QTest::addColumn<QString>("progId");
        QTest::addColumn<QString>("description");
        // Each row breaks the format in a different place: the ']' lands in the section header,
        // the line break inside a key=value line.
        QTest::newRow("bracket in the identifier") << "A]B" << "fine";
        QTest::newRow("line break in a value") << "A.B" << "two\nlines";
    }
    void unstorableEntryIsRefused()
    {
        QFETCH(QString, progId);
        QFETCH(QString, description);
        QTemporaryDir dir;
        const QString path = dir.filePath("components.ini");
        ComponentRegistry registry(path);
        registry.put(entry("Kept.Class", SecondClass, "kept.so"));
        // The first save holds only the good entry; its bytes are kept to prove the refused save
        // changes nothing.
        QVERIFY(registry.save(nullptr));
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray saved = before.readAll();

        RegistryEntry bad = entry(progId, FirstClass, "a.so");
        bad.set(ComponentRegistry::DescriptionKey, description);
        registry.put(bad);
        QString error;
        // The refused save must fail and its message must name the file.
        QVERIFY(!registry.save(&error));
        QVERIFY2(error.contains("components.ini"), qPrintable(error));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), saved);
    }

    // A folder at the registry's path makes load fail with a message naming it, unlike a missing
    // file, which loads as empty.
    void unreadableFileIsAnError()
    {
        QTemporaryDir dir;
        // A folder in the registry's place cannot be read as a file.
        QVERIFY(QDir(dir.path()).mkpath("components.ini"));
        ComponentRegistry registry(dir.filePath("components.ini"));
        QString error;
        QVERIFY(!registry.load(&error));
        QVERIFY2(error.contains("components.ini"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestComponentRegistry)
#include "tst_componentregistry.moc"
