/*
 * Tests a list of picture files in one folder. Names are matched by extension without regard to
 * case and shown in name order, with several rows selectable at once. The list starts in the
 * working folder, and Refresh reads the folder again and clears the selection. Only entries that
 * lead to a regular file are listed. A name that is not UTF-8 is shown escaped, while FileName
 * keeps its raw bytes, and an unreadable file is still shown.
 */
#include "ConversionFixture.h"
#include "FilePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates an empty file; a failed open fails the test.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestFileListBox : public QObject {
    Q_OBJECT
private slots:
    void listsPicturesRegardlessOfCase();
    void startsAtTheWorkingFolder();
    void selectsSeveralEntries();
    void refreshReadsTheFolderAgain();
    void listsOnlyWhatLeadsToARegularFile();
    void listsANameThatIsNotUtf8();
    void listsAnUnreadableFile();
};

void TestFileListBox::listsPicturesRegardlessOfCase()
{
    QTemporaryDir folder;
    // .png, .txt and a .jpg name followed by .txt do not match the pattern; the other five match
    // whatever their case.
    for (const char *name : {"a.JPG", "b.jpeg", "c.png", "d.bmp", "e.Gif", "f.txt", "g.jpg.txt", "h.JpEg"})
        touch(folder.filePath(QString::fromLatin1(name)));
    // A folder with a picture name must not be listed.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder.jpg")));

    FileListBox list;
    list.setPath(folder.path());

    QCOMPARE(QString(FileListBox::Pattern), QStringLiteral("*.jpg;*.jpeg;*.gif;*.bmp"));
    QCOMPARE(entries(list), (QStringList{"a.JPG", "b.jpeg", "d.bmp", "e.Gif", "h.JpEg"}));
    QCOMPARE(list.path(), folder.path());
}

void TestFileListBox::startsAtTheWorkingFolder()
{
    QTemporaryDir folder;
    touch(folder.filePath(QStringLiteral("here.jpg")));
    // The list reads the working folder when it is built, so the working folder is restored right
    // after construction to keep other tests unaffected.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    FileListBox list;
    QDir::setCurrent(before);

    // The starting path is reported in canonical form.
    QCOMPARE(list.path(), QDir(folder.path()).canonicalPath());
    QCOMPARE(entries(list), QStringList{"here.jpg"});
}

void TestFileListBox::selectsSeveralEntries()
{
    QTemporaryDir folder;
    for (const char *name : {"1.jpg", "2.jpg", "3.jpg"})
        touch(folder.filePath(QString::fromLatin1(name)));
    FileListBox list;
    list.setPath(folder.path());

    QCOMPARE(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    list.setSelected(0, true);
    list.setSelected(2, true);
    QVERIFY(list.Selected(0));
    QVERIFY(!list.Selected(1));
    QVERIFY(list.Selected(2));
    list.setSelected(0, false);
    QVERIFY(!list.Selected(0));

    // Positions outside the list are neither selected nor named.
    list.setSelected(3, true);
    QVERIFY(!list.Selected(3));
    QVERIFY(!list.Selected(-1));
    QCOMPARE(list.List(3), QString());
}

void TestFileListBox::refreshReadsTheFolderAgain()
{
    QTemporaryDir folder;
    touch(folder.filePath(QStringLiteral("old.jpg")));
    FileListBox list;
    list.setPath(folder.path());
    list.setSelected(0, true);

    touch(folder.filePath(QStringLiteral("new.bmp")));
    // The new file is not counted until Refresh.
    QCOMPARE(list.ListCount(), 1);
    list.Refresh();

    QCOMPARE(entries(list), (QStringList{"new.bmp", "old.jpg"}));
    // new.bmp sorts before old.jpg, and Refresh drops the earlier selection.
    QVERIFY(!list.Selected(0) && !list.Selected(1));
}

void TestFileListBox::listsOnlyWhatLeadsToARegularFile()
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("a.jpg"));
    const QString pipe = folder.filePath(QStringLiteral("pipe.jpg"));
    touch(picture);
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(picture, folder.filePath(QStringLiteral("b link to a.jpg"))));
    QVERIFY(QFile::link(pipe, folder.filePath(QStringLiteral("c link to pipe.jpg"))));
    // Links to a FIFO or a folder, and a broken link, are left out even when their names match; a
    // link to a regular file is kept.
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("sub")), folder.filePath(QStringLiteral("d link to sub.gif"))));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("gone.bmp")), folder.filePath(QStringLiteral("e broken.bmp"))));

    FileListBox list;
    list.setPath(folder.path());

    QCOMPARE(entries(list), (QStringList{"a.jpg", "b link to a.jpg"}));
}

void TestFileListBox::listsANameThatIsNotUtf8()
{
    QTemporaryDir folder;
    touch(folder.filePath(QStringLiteral("good.jpg")));
    // The name is built as bytes because those two bytes do not form valid UTF-8.
    const QByteArray badName = QFile::encodeName(folder.path()) + "/bad\xff\xfe.jpg";
    // O_EXCL makes the call fail if the name already exists.
    const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);

    FileListBox list;
    list.setPath(folder.path());

    // Shown as the command line shows it; the batch gets the name's own bytes.
    QCOMPARE(entries(list), (QStringList{"bad\\xFF\\xFE.jpg", "good.jpg"}));
    QCOMPARE(list.FileName(0).native(), QByteArray("bad\xff\xfe.jpg"));
}

void TestFileListBox::listsAnUnreadableFile()
{
    QTemporaryDir folder;
    const QString locked = folder.filePath(QStringLiteral("locked.jpg"));
    touch(locked);
    touch(folder.filePath(QStringLiteral("open.jpg")));
    // Clearing every permission leaves the file unreadable, but it is still listed.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));

    FileListBox list;
    list.setPath(folder.path());
    list.setSelected(0, true);
    list.Refresh();

    // Whether it can be read is for the conversion to say; the list only shows it.
    QCOMPARE(entries(list), (QStringList{"locked.jpg", "open.jpg"}));
    // Refresh cleared the selection made before it.
    QVERIFY(!list.Selected(0));
}

QTEST_MAIN(TestFileListBox)
#include "tst_filelistbox.moc"
