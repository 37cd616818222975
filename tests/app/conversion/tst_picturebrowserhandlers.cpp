/*
 * Tests the picture browser's event handlers through a ViewFixture, which holds the view with its
 * drive, folder and file lists, its two status labels, a fake progress bar that records each value
 * and a record of the message boxes shown. Each test builds a fresh fixture, writes files into its
 * pictures folder, opens that folder with openPictures and then changes Drive1 or calls one
 * handler: select_all_Click, Command4_Click or loeschen_Click. Then it checks the lists, labels,
 * bar values and messages. The status labels are filled with text beforehand, so each test shows
 * which handlers clear them and which leave them.
 */
#include "ConversionFixture.h"

#include <QSignalSpy>
#include <QTest>

class TestPictureBrowserHandlers : public QObject {
    Q_OBJECT
private slots:

    void folderChangeMovesTheFileList();
    void driveChangeGoesToTheDrivesCurrentFolder();
    void unreadableDriveLeavesTheListsAlone();
    void selectAllKeepsTheStatusText_data();
    void selectAllKeepsTheStatusText();
    void refreshReadsTheFolderAgain();
    void deletesExactlyTheSelectedFiles_data();
    void deletesExactlyTheSelectedFiles();
    void reportsFilesNotDeletedOnceAndGoesOn();
};

// Opening the pictures folder must carry the file list to the same path, list its one file and
// clear both status labels.
void TestPictureBrowserHandlers::folderChangeMovesTheFileList()
{
    ViewFixture fixture;
    QVERIFY(writeFile(fixture.picture("a.jpg"), "x"));
    fixture.view.cur_work_on->setText("old status");
    fixture.view.status_prozent->setText("1/1 | 100%");

    fixture.openPictures();

    QCOMPARE(fixture.view.File1->path(), fixture.view.Dir1->path());
    QCOMPARE(entries(*fixture.view.File1), QStringList{"a.jpg"});
    QVERIFY(fixture.view.cur_work_on->text().isEmpty());
    QVERIFY(fixture.view.status_prozent->text().isEmpty());
    // A folder change reports no progress, so the fake bar has recorded no value.
    QVERIFY(fixture.bar->values.isEmpty());
}

void TestPictureBrowserHandlers::driveChangeGoesToTheDrivesCurrentFolder()
{
    ViewFixture fixture;
    fixture.openPictures();
    const QString pictures = fixture.view.Dir1->path();
    // The drive is read while the pictures folder is open, so the test can come back to that same
    // drive later.
    const QString drive = fixture.view.Drive1->drive();

    // Away to another volume and back: the folder last open on the first one returns.
    fixture.view.Drive1->setDrive(QStringLiteral("/proc"));
    fixture.view.Drive1->setDrive(drive);

    QCOMPARE(fixture.view.Dir1->path(), pictures);
    QCOMPARE(fixture.view.File1->path(), pictures);
}

// A drive that cannot be read is still shown as chosen, but the folder and file lists keep what
// they showed before.
void TestPictureBrowserHandlers::unreadableDriveLeavesTheListsAlone()
{
    ViewFixture fixture;
    QVERIFY(writeFile(fixture.picture("a.jpg"), "x"));
    fixture.openPictures();
    const QString pictures = fixture.view.Dir1->path();
    fixture.view.cur_work_on->setText("old status");
    fixture.view.status_prozent->setText("1/1 | 100%");

    fixture.view.Drive1->setDrive(QStringLiteral("/no/medium"));

    QCOMPARE(fixture.view.Drive1->drive(), QStringLiteral("/no/medium"));
    QCOMPARE(fixture.view.Dir1->path(), pictures);
    QCOMPARE(entries(*fixture.view.File1), QStringList{"a.jpg"});
    // The status labels are cleared even though the drive change could not move the lists.
    QVERIFY(fixture.view.cur_work_on->text().isEmpty());
    QVERIFY(fixture.view.status_prozent->text().isEmpty());
    // The failed read is not reported: no message box was recorded.
    QVERIFY(fixture.messages.isEmpty());
}

// An empty folder is a case of its own, so select-all is also run on a list with no entries.
void TestPictureBrowserHandlers::selectAllKeepsTheStatusText_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::newRow("three pictures") << QStringList{"a.jpg", "b.gif", "c.bmp"};
    QTest::newRow("empty folder") << QStringList{};
}

void TestPictureBrowserHandlers::selectAllKeepsTheStatusText()
{
    QFETCH(QStringList, files);
    ViewFixture fixture;
    for (const QString &name : files)
        QVERIFY(writeFile(fixture.picture(name), "x"));
    fixture.openPictures();
    // This text stands for the result of an earlier run; select-all must keep it while clearing
    // the percent label (see the checks below).
    fixture.view.cur_work_on->setText("Fertig: 3");
    fixture.view.status_prozent->setText("3/3 | 100%");

    select_all_Click(fixture.view);

    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 3"));
    QVERIFY(fixture.view.status_prozent->text().isEmpty());
    QCOMPARE(fixture.view.File1->ListCount(), files.size());
    // Every entry must end up selected; for the empty folder the loop does not run and only the
    // count of 0 is checked.
    for (int index = 0; index < files.size(); ++index)
        QVERIFY(fixture.view.File1->Selected(index));
}

void TestPictureBrowserHandlers::refreshReadsTheFolderAgain()
{
    ViewFixture fixture;
    fixture.openPictures();
    // The file is written after the list was read, so only a fresh read of the folder can show it.
    QVERIFY(writeFile(fixture.picture("late.jpg"), "x"));
    fixture.view.cur_work_on->setText("Fertig: 1");
    fixture.view.status_prozent->setText("1/1 | 100%");

    Command4_Click(fixture.view);

    // The folder held nothing else, so late.jpg is now the only entry.
    QCOMPARE(entries(*fixture.view.File1), QStringList{"late.jpg"});
    QVERIFY(fixture.view.cur_work_on->text().isEmpty());
    QVERIFY(fixture.view.status_prozent->text().isEmpty());
}

// Each row gives the names to select and the names that must be left on disk; an empty selection
// must delete nothing.
void TestPictureBrowserHandlers::deletesExactlyTheSelectedFiles_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("three of five") << QStringList{"a.jpg", "c.jpg", "e.jpg"} << QStringList{"b.jpg", "d.jpg"};
    QTest::newRow("nothing selected") << QStringList{}
                                      << QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
}

void TestPictureBrowserHandlers::deletesExactlyTheSelectedFiles()
{
    QFETCH(QStringList, selected);
    QFETCH(QStringList, left);
    ViewFixture fixture;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        QVERIFY(writeFile(fixture.picture(QString::fromLatin1(name)), "x"));
    fixture.openPictures();
    fixture.select(selected);
    // late.jpg arrives after the selection and is not selected, so the delete must leave it in
    // place.
    QVERIFY(writeFile(fixture.picture("late.jpg"), "x"));
    fixture.view.cur_work_on->setText("Fertig: 1");
    fixture.view.status_prozent->setText("1/1 | 100%");

    loeschen_Click(fixture.view);

    QDir folder(fixture.pictures.path());
    // entryList sorts by name, and "late.jpg" sorts after every name from a.jpg to e.jpg, so it
    // belongs at the end of the expected list.
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name), left + QStringList{"late.jpg"});
    // The list is read again afterwards, so a file that arrived meanwhile shows too.
    QCOMPARE(entries(*fixture.view.File1), left + QStringList{"late.jpg"});
    // The bar receives exactly one value, a qint16 of 0, even when nothing was selected.
    QCOMPARE(fixture.bar->values, QVariantList{QVariant::fromValue(qint16(0))});
    QVERIFY(fixture.view.cur_work_on->text().isEmpty());
    QVERIFY(fixture.view.status_prozent->text().isEmpty());
    QVERIFY(fixture.messages.isEmpty());
}

void TestPictureBrowserHandlers::reportsFilesNotDeletedOnceAndGoesOn()
{
    ViewFixture fixture;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        QVERIFY(writeFile(fixture.picture(QString::fromLatin1(name)), "x"));
    // Nobody may write to it: it stays, whoever runs the program.
    QVERIFY(QFile::setPermissions(fixture.picture("e.jpg"), QFile::ReadOwner | QFile::ReadGroup));
    fixture.openPictures();
    // Four entries are selected but only c.jpg can still be deleted: a.jpg is already gone, b.jpg
    // becomes a folder and e.jpg is read-only.
    fixture.select({"a.jpg", "b.jpg", "c.jpg", "e.jpg"});
    // Gone behind the list's back: the first selected entry cannot be deleted any more.
    QVERIFY(QFile::remove(fixture.picture("a.jpg")));
    // A folder standing where a selected picture was cannot be deleted as a file.
    QVERIFY(QFile::remove(fixture.picture("b.jpg")));
    QVERIFY(QDir(fixture.pictures.path()).mkdir("b.jpg"));

    loeschen_Click(fixture.view);

    // c.jpg, the one deletable selected file, is gone; d.jpg was not selected and stays.
    QVERIFY(!QFile::exists(fixture.picture("c.jpg")));
    QVERIFY(QFile::exists(fixture.picture("d.jpg")));
    // After the fresh read, the folder named b.jpg does not appear among the files and e.jpg is
    // still listed.
    QCOMPARE(entries(*fixture.view.File1), (QStringList{"d.jpg", "e.jpg"}));
    // All three failures go into a single report, parented to the form, that names each failed
    // file but not the deleted c.jpg.
    QCOMPARE(fixture.messages.size(), 1);
    const dialogs::Message &report = fixture.messages.first();
    QCOMPARE(report.title, ApplicationTitle);
    QCOMPARE(report.parent, &fixture.form);
    QVERIFY2(report.text.contains("a.jpg") && report.text.contains("b.jpg") && report.text.contains("e.jpg"),
             qPrintable(report.text));
    QVERIFY(!report.text.contains("c.jpg"));
}

QTEST_MAIN(TestPictureBrowserHandlers)
#include "tst_picturebrowserhandlers.moc"
