#include "ConversionFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
};

void TestFileListBox::listsPicturesRegardlessOfCase()
{
    QTemporaryDir folder;
    for (const char *name : {"a.JPG", "b.jpeg", "c.png", "d.bmp", "e.Gif", "f.txt", "g.jpg.txt", "h.JpEg"})
        touch(folder.filePath(QString::fromLatin1(name)));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder.jpg")));

    FileListBox list;
    list.setPath(folder.path());

    QCOMPARE(list.pattern(), QStringLiteral("*.jpg;*.jpeg;*.gif;*.bmp"));
    QCOMPARE(entries(list), (QStringList{"a.JPG", "b.jpeg", "d.bmp", "e.Gif", "h.JpEg"}));
    QCOMPARE(list.path(), folder.path());
}

void TestFileListBox::startsAtTheWorkingFolder()
{
    QTemporaryDir folder;
    touch(folder.filePath(QStringLiteral("here.jpg")));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    FileListBox list;
    QDir::setCurrent(before);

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
    QCOMPARE(list.ListCount(), 1);
    list.Refresh();

    QCOMPARE(entries(list), (QStringList{"new.bmp", "old.jpg"}));
    QVERIFY(!list.Selected(0) && !list.Selected(1));
}

QTEST_MAIN(TestFileListBox)
#include "tst_filelistbox.moc"
