/*
 * Tests a drive chooser that lists volumes with the root "/" first and starts on the drive of the
 * working folder. It remembers a current folder for each drive, falls back to the drive itself for
 * one it has not seen, and emits Change only when the chosen drive differs.
 */
#include "PictureBrowser.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestDriveListBox : public QObject {
    Q_OBJECT
private slots:
    void listsVolumesRootFirstAndStartsAtTheWorkingFolder();
    void remembersTheCurrentFolderOfEachDrive();
    void signalsAChosenDrive();
};

void TestDriveListBox::listsVolumesRootFirstAndStartsAtTheWorkingFolder()
{
    DriveListBox drives;
    QVERIFY(drives.count() >= 1);
    QCOMPARE(drives.itemText(0), QStringLiteral("/"));
    QCOMPARE(drives.drive(), DriveListBox::driveOf(QDir::currentPath()));
    QCOMPARE(drives.currentFolder(drives.drive()), QDir::currentPath());
}

void TestDriveListBox::remembersTheCurrentFolderOfEachDrive()
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).canonicalPath();
    DriveListBox drives;

    // The trailing separator is stored without it, as the next check shows.
    drives.rememberFolder(path + QStringLiteral("/"));

    QCOMPARE(drives.currentFolder(DriveListBox::driveOf(path)), path);
    // A drive with no remembered folder answers with its own name.
    QCOMPARE(drives.currentFolder(QStringLiteral("/no/such/volume")), QStringLiteral("/no/such/volume"));
}

void TestDriveListBox::signalsAChosenDrive()
{
    DriveListBox drives;
    QSignalSpy changes(&drives, &DriveListBox::Change);

    // Choosing the drive already shown sends no signal.
    drives.setDrive(drives.drive());
    QCOMPARE(changes.size(), 0);

    // An unknown volume name is accepted and signalled.
    drives.setDrive(QStringLiteral("/no/such/volume"));
    QCOMPARE(drives.drive(), QStringLiteral("/no/such/volume"));
    QCOMPARE(changes.size(), 1);
}

QTEST_MAIN(TestDriveListBox)
#include "tst_drivelistbox.moc"
