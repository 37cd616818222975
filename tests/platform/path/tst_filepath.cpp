/*
 * Checks the `filepath` helpers against real files on disk. `sameFile` must tell one file from
 * another by identity, whether the names differ in spelling, go through symbolic or hard links, or
 * hold characters beyond ASCII. `native`, `nativeBytes` and `fromNative` must carry the exact
 * bytes the file system uses, even when those bytes are not UTF-8. `initTestCase` builds a single
 * temporary folder of files and links, and every later test refers to them by name through
 * `path()`.
 */
#include "FilePath.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// One file under every name the batch and the imaging component may be handed.
class TestFilePath : public QObject {
    Q_OBJECT

private:
    // One temporary folder for the whole run, created with the object and filled once by
    // `initTestCase`; every test resolves its names against it.
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkdir("sub"));
        // `other.jpg` gets the same bytes as `photo.jpg`, so the "two files" row shows that
        // `sameFile` answers by file identity and not by equal contents.
        for (const QString name : {"photo.jpg", "other.jpg", "Straße ä.jpg"}) {
            QFile file(path(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("picture");
        }
        QVERIFY(QFile::link(path("photo.jpg"), path("link.jpg")));
        // `QFile` offers no hard link, so POSIX `link()` is given the encoded bytes; a result of 0
        // means a second name for the same file now exists.
        QCOMPARE(::link(QFile::encodeName(path("photo.jpg")).constData(),
                        QFile::encodeName(path("hard.jpg")).constData()),
                 0);
        // This hard link crosses into `sub` under a name beyond ASCII, so the identity check has
        // to see through both the encoding and the folder.
        QCOMPARE(::link(QFile::encodeName(path("Straße ä.jpg")).constData(),
                        QFile::encodeName(path("sub/Straße ä.jpg")).constData()),
                 0);
    }

    void sameFile_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("one name") << "photo.jpg" << "photo.jpg" << true;
        // This spelling only resolves because `sub` exists; the `..` climbs back out of it and `.`
        // is skipped.
        QTest::newRow("dot and dot-dot") << "photo.jpg" << "sub/.././photo.jpg" << true;
        QTest::newRow("doubled separator") << "photo.jpg" << "sub//../photo.jpg" << true;
        QTest::newRow("symbolic link") << "photo.jpg" << "link.jpg" << true;
        QTest::newRow("hard link") << "photo.jpg" << "hard.jpg" << true;
        QTest::newRow("name beyond ASCII, hard link") << "Straße ä.jpg" << "sub/Straße ä.jpg" << true;
        QTest::newRow("two files") << "photo.jpg" << "other.jpg" << false;
        // The second name is never created; a missing side must give false rather than an error.
        QTest::newRow("a destination not yet written") << "photo.jpg" << "photo_Resized.jpg" << false;
        // Equal spellings of a file that does not exist are still not the same file, because
        // identity needs an existing file.
        QTest::newRow("neither exists") << "gone.jpg" << "gone.jpg" << false;
    }

    void sameFile()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(filepath::sameFile(path(a), path(b)), same);
        // Each row is checked in both orders, so `sameFile` must be symmetric.
        QCOMPARE(filepath::sameFile(path(b), path(a)), same);
    }

    void nativeNameIsTheFileSystemsBytes()
    {
        // The bytes every other file call of the program uses for the name.
        const QString name = path("Straße ä.jpg");
        // `std::filesystem::path::native()` gives the raw byte string on POSIX, and here it must
        // equal Qt's encoding of the same name.
        QCOMPARE(QByteArray::fromStdString(filepath::native(name).native()), QFile::encodeName(name));
        QVERIFY(std::filesystem::exists(filepath::native(name)));
    }

    // A name that is not UTF-8 reaches its file through the held bytes, where
    // Qt's own decoding names another file.
    void bytesThatAreNotUtf8ReachTheirFile()
    {
        // The bytes E4 and FF are not valid UTF-8, so the file is created with `::open` straight
        // from bytes, never passing through a `QString`.
        const QByteArray bytes = QFile::encodeName(m_dir.path()) + "/K\xE4se \xFF.jpg";
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        const QString held = filepath::fromNative(bytes);

        QVERIFY(filepath::holdsStrayBytes(held));
        QCOMPARE(filepath::nativeBytes(held), bytes);
        QVERIFY(std::filesystem::exists(filepath::native(held)));
        QVERIFY(filepath::sameFile(held, held));
        // Asking `QFile` through the decoded text misses the file, which is the contrast this test
        // draws with the held form.
        QVERIFY(!QFile::exists(QFile::decodeName(bytes)));
        ::unlink(bytes.constData());
    }
};

// No application object is created, because nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestFilePath)
#include "tst_filepath.moc"
