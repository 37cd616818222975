/*
 * Tests the settings functions: setApplicationFolder chooses a folder, settingsFilePath names
 * config.ini inside it, and WriteIni and ReadIni store and fetch one key of one section in that
 * file. Each test sets the folder before it touches the file. cleanup passes an empty string so
 * the next test starts again from the default, the executable's folder. Reading a key that was
 * never written gives an empty string, and writing into a folder that does not exist fails without
 * creating the folder.
 */
#include "inimod.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class IniModTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, including one that failed midway, so a temporary folder set
    // by one test never leaks into the next.
    void cleanup() { setApplicationFolder(QString()); }

    void applicationFolderDefaultsToTheExecutablesFolder();
    void settingsLiveInConfigIniOfTheApplicationFolder();
    void longValuesReadBackWhole_data();
    void longValuesReadBackWhole();
    void missingApplicationFolderFailsTheWrite();
};

void IniModTest::applicationFolderDefaultsToTheExecutablesFolder()
{
    QCOMPARE(applicationFolder(), QCoreApplication::applicationDirPath());
    setApplicationFolder("/somewhere/else");
    QCOMPARE(applicationFolder(), QStringLiteral("/somewhere/else"));
    // The settings file is config.ini joined to the folder with a slash: "/somewhere/else" gives
    // "/somewhere/else/config.ini".
    QCOMPARE(settingsFilePath(), QStringLiteral("/somewhere/else/config.ini"));
    setApplicationFolder(QString());
    QCOMPARE(applicationFolder(), QCoreApplication::applicationDirPath());
}

void IniModTest::settingsLiveInConfigIniOfTheApplicationFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    setApplicationFolder(dir.path());

    QCOMPARE(ReadIni("Allgemein", "language"), QString());
    QVERIFY(WriteIni("Allgemein", "language", "de"));

    QFile file(dir.filePath("config.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The exact bytes pin the format: a section header line, then key=value, each line ended by a
    // single newline.
    QCOMPARE(file.readAll(), QByteArray("[Allgemein]\nlanguage=de\n"));
    QCOMPARE(ReadIni("Allgemein", "language"), QStringLiteral("de"));
}

void IniModTest::longValuesReadBackWhole_data()
{
    QTest::addColumn<int>("length");
    // The rows lie on either side of 1024 characters and well past it, so a read cut off at a
    // buffer of that size fails the comparison.
    QTest::newRow("1023") << 1023;
    QTest::newRow("1024") << 1024;
    QTest::newRow("1200") << 1200;
    QTest::newRow("5000") << 5000;
}

void IniModTest::longValuesReadBackWhole()
{
    // A custom folder that came back shortened would name another folder.
    QFETCH(int, length);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    setApplicationFolder(dir.path());
    QString folder = QStringLiteral("/media/Bilder");
    // For length 1023: "/media/Bilder" (13 characters) grows by "/Ordner" 145 times to 1028
    // characters, then truncate cuts it to exactly 1023.
    while (folder.size() < length)
        folder += QStringLiteral("/Ordner");
    folder.truncate(length);

    QVERIFY(WriteIni("Allgemein", "custom_folder", folder));
    QCOMPARE(ReadIni("Allgemein", "custom_folder"), folder);
}

void IniModTest::missingApplicationFolderFailsTheWrite()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    setApplicationFolder(dir.filePath("gone"));

    QVERIFY(!WriteIni("Allgemein", "language", "de"));
    QCOMPARE(ReadIni("Allgemein", "language"), QString());
    // The failed write must not create the missing folder along the way.
    QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
}

QTEST_GUILESS_MAIN(IniModTest)
#include "tst_inimod.moc"
