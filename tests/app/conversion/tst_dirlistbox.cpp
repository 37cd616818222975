/*
 * Tests a folder list that shows the chain of folders from the drive down to the current folder,
 * and then that folder's subfolders, each indented one step deeper. Before each test, init builds
 * a fresh tree <tmp>/a/b holding c and d. The tests cover path normalisation and the Change
 * signal, rejecting a folder that cannot be opened, opening a folder by Enter or double-click,
 * Refresh, leaving out entries that do not lead to a folder, the root, and even row heights.
 */
#include "PictureBrowser.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Text is trimmed because rows carry leading indentation for their depth.
QStringList shownNames(const DirListBox &list)
{
    QStringList names;
    for (int row = 0; row < list.count(); ++row)
        names << list.item(row)->text().trimmed();
    return names;
}

// Gives -1 when the name is not shown.
int rowOf(const DirListBox &list, const QString &name)
{
    return shownNames(list).indexOf(name);
}

} // namespace

class TestDirListBox : public QObject {
    Q_OBJECT
private slots:
    void init();

    void showsTheChainThenTheSubfolders();
    void setPathNormalisesAndSignalsChanges();
    void ignoresFoldersThatCannotBeOpened();
    void userOpensAFolder_data();
    void userOpensAFolder();
    void refreshShowsNewSubfolders();
    void showsOnlyWhatLeadsToAFolder();
    void rootKeepsItsSeparator();
    void openAndClosedFoldersShareOneRowHeight();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_deep; // <tmp>/a/b, holding c and d
};

void TestDirListBox::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    // The canonical path is used because the list reports canonical paths, and the temporary
    // folder may be reached through a link.
    m_deep = QDir(m_folder->path()).canonicalPath() + QStringLiteral("/a/b");
    QVERIFY(QDir().mkpath(m_deep + QStringLiteral("/c")));
    QVERIFY(QDir().mkpath(m_deep + QStringLiteral("/d")));
}

void TestDirListBox::showsTheChainThenTheSubfolders()
{
    DirListBox list;
    list.setPath(m_deep);

    const QStringList names = shownNames(list);
    // The first row is the drive holding the path.
    const QString root = DriveListBox::driveOf(m_deep);
    QCOMPARE(names.first(), root);
    // The temporary folder's own parts come between the drive and these last four rows: the chain
    // ends at a and b, and the subfolders c and d follow.
    QCOMPARE(names.mid(names.size() - 4), (QStringList{"a", "b", "c", "d"}));
    // Each chain entry is one step deeper; the subfolders one step below the current folder.
    const int depthOfB = int(list.item(rowOf(list, "b"))->text().indexOf(QLatin1Char('b')));
    const int depthOfC = int(list.item(rowOf(list, "c"))->text().indexOf(QLatin1Char('c')));
    QVERIFY(depthOfC > depthOfB);
    // The current folder, b, is the selected row.
    QCOMPARE(list.currentRow(), rowOf(list, "b"));
}

void TestDirListBox::setPathNormalisesAndSignalsChanges()
{
    DirListBox list;
    QSignalSpy changes(&list, &DirListBox::Change);

    // A trailing separator is dropped, and the change is signalled once.
    list.setPath(m_deep + QStringLiteral("/"));
    QCOMPARE(list.path(), m_deep);
    QCOMPARE(changes.size(), 1);

    // c/.. resolves to the same folder, so no second signal is sent.
    list.setPath(m_deep + QStringLiteral("/c/.."));
    QCOMPARE(list.path(), m_deep);
    QCOMPARE(changes.size(), 1);
}

void TestDirListBox::ignoresFoldersThatCannotBeOpened()
{
    DirListBox list;
    list.setPath(m_deep);
    QSignalSpy changes(&list, &DirListBox::Change);

    // A missing folder leaves both the path and the signal count unchanged.
    list.setPath(m_deep + QStringLiteral("/missing"));

    QCOMPARE(list.path(), m_deep);
    QCOMPARE(changes.size(), 0);
}

void TestDirListBox::userOpensAFolder_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("byDoubleClick");
    QTest::addColumn<QString>("expected");
    QTest::newRow("subfolder by Enter") << "c" << false << "/c";
    QTest::newRow("subfolder by double-click") << "d" << true << "/d";
    // a lies up the chain; cleaning b plus "/.." gives <tmp>/a.
    QTest::newRow("folder up the chain by Enter") << "a" << false << "/..";
}

void TestDirListBox::userOpensAFolder()
{
    QFETCH(QString, entry);
    QFETCH(bool, byDoubleClick);
    QFETCH(QString, expected);
    DirListBox list;
    list.setPath(m_deep);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy changes(&list, &DirListBox::Change);

    const int row = rowOf(list, entry);
    QVERIFY(row >= 0);
    list.setCurrentRow(row);
    if (byDoubleClick) {
        // Clicks land on the centre of the chosen row.
        const QPoint centre = list.visualItemRect(list.item(row)).center();
        // A double-click follows the press and release of its first click.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centre);
    } else {
        QTest::keyClick(&list, Qt::Key_Return);
    }

    // The expected path is built the same way for every row of data: m_deep plus the suffix, then
    // cleaned.
    QCOMPARE(list.path(), QDir::cleanPath(m_deep + expected));
    QCOMPARE(changes.size(), 1);
}

void TestDirListBox::refreshShowsNewSubfolders()
{
    DirListBox list;
    list.setPath(m_deep);
    // A folder made after setPath is not shown until Refresh.
    QVERIFY(QDir(m_deep).mkdir(QStringLiteral("e")));
    QCOMPARE(rowOf(list, "e"), -1);

    list.Refresh();

    // The new subfolder is listed after d, and the current folder stays the same.
    QVERIFY(rowOf(list, "e") > rowOf(list, "d"));
    QCOMPARE(list.path(), m_deep);
}

void TestDirListBox::showsOnlyWhatLeadsToAFolder()
{
    const QString pipe = m_deep + QStringLiteral("/pipe");
    // The FIFO, the link to it and the broken link lead to no folder; the link to c does.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(QFile::link(pipe, m_deep + QStringLiteral("/link to pipe")));
    QVERIFY(QFile::link(m_deep + QStringLiteral("/c"), m_deep + QStringLiteral("/link to c")));
    QVERIFY(QFile::link(m_deep + QStringLiteral("/gone"), m_deep + QStringLiteral("/broken link")));

    DirListBox list;
    list.setPath(m_deep);

    const QStringList names = shownNames(list);
    // Only the two real subfolders and the link to a folder follow b.
    QCOMPARE(names.mid(rowOf(list, "b") + 1), (QStringList{"c", "d", "link to c"}));
}

void TestDirListBox::rootKeepsItsSeparator()
{
    DirListBox list;
    // The root must keep its separator instead of being cleaned to an empty path; it is both the
    // only chain row and the current row.
    list.setPath(QStringLiteral("/"));
    QCOMPARE(list.path(), QStringLiteral("/"));
    QCOMPARE(list.item(0)->text(), QStringLiteral("/"));
    QCOMPARE(list.currentRow(), 0);
}

// The open and the closed folder pictures come in different natural sizes;
// a list of uneven rows looks broken.
void TestDirListBox::openAndClosedFoldersShareOneRowHeight()
{
    DirListBox list;
    list.resize(209, 141);
    list.setPath(m_deep);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    const int openRow = rowOf(list, "b");
    const int closedRow = rowOf(list, "c");
    // Row b shows an open folder and row c a closed one; their heights must match.
    QCOMPARE(list.visualItemRect(list.item(closedRow)).height(),
             list.visualItemRect(list.item(openRow)).height());
}

QTEST_MAIN(TestDirListBox)
#include "tst_dirlistbox.moc"
