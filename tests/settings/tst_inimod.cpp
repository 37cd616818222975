/*
 * Checks where the settings file lives and how writes reach it: config.ini in the application
 * folder when that folder can hold it, otherwise skalvo/config.ini under XDG_CONFIG_HOME. Before
 * every test, init points XDG_CONFIG_HOME at a fresh temporary directory, so no per-user file
 * exists at the start. After every test, cleanup resets the application folder with an empty
 * string. The tests write with WriteIni or WriteIniValues and read back through readSettings and
 * as raw bytes, so the file layout is pinned as well as the values.
 */
#include "inimod.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestIniMod : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { setApplicationFolder(QString()); }

    void applicationFolderDefaultsToTheExecutablesFolder();
    void settingsLiveInConfigIniOfTheApplicationFolder();
    void longValuesReadBackWhole_data();
    void longValuesReadBackWhole();
    void unwritableApplicationFolderSendsSettingsToTheUser_data();
    void unwritableApplicationFolderSendsSettingsToTheUser();
    void installedProgramStartsTheUsersFileFromTheShippedOne();
    void nowhereToWriteFailsTheWrite();

private:
    // The per-user path the tests expect, inside the temporary config home that init sets.
    QString perUserFile() const { return m_configHome->filePath("skalvo/config.ini"); }
    // Held by pointer so that init can replace it for each test; replacing it deletes the previous
    // directory with its contents.
    std::unique_ptr<QTemporaryDir> m_configHome;
};

void TestIniMod::init()
{
    m_configHome = std::make_unique<QTemporaryDir>();
    QVERIFY(m_configHome->isValid());
    // The variable is set before the comparison below, which confirms that the per-user path
    // follows XDG_CONFIG_HOME as it stands now.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome->path()));
    QCOMPARE(perUserSettingsPath(), perUserFile());
}

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // An empty array when the file cannot be opened, so a missing file fails a comparison with
    // expected contents instead of stopping the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


} // namespace

void TestIniMod::applicationFolderDefaultsToTheExecutablesFolder()
{
    QCOMPARE(applicationFolder(), QCoreApplication::applicationDirPath());
    setApplicationFolder("/somewhere/else");
    QCOMPARE(applicationFolder(), QStringLiteral("/somewhere/else"));
    // A folder that does not exist cannot hold the settings.
    QCOMPARE(settingsFilePath(), perUserFile());
    // An empty string restores the default, the same reset that cleanup relies on.
    setApplicationFolder(QString());
    QCOMPARE(applicationFolder(), QCoreApplication::applicationDirPath());
}

void TestIniMod::settingsLiveInConfigIniOfTheApplicationFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    setApplicationFolder(dir.path());

    // Before any write, the key reads as an empty string.
    QCOMPARE(readSettings().value("Allgemein", "language"), QString());
    QVERIFY(WriteIni("Allgemein", "language", "de"));

    QFile file(dir.filePath("config.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One section header and one key=value line, each ending in a newline and nothing more.
    QCOMPARE(file.readAll(), QByteArray("[Allgemein]\nlanguage=de\n"));
    QCOMPARE(readSettings().value("Allgemein", "language"), QStringLiteral("de"));
    // Writing into the application folder must not create a per-user file as well.
    QVERIFY(!QFileInfo::exists(perUserFile()));
}

void TestIniMod::longValuesReadBackWhole_data()
{
    QTest::addColumn<int>("length");
    // Rows on both sides of 1024 characters and far past it; each value must come back whole.
    QTest::newRow("1023") << 1023;
    QTest::newRow("1024") << 1024;
    QTest::newRow("1200") << 1200;
    QTest::newRow("5000") << 5000;
}

void TestIniMod::longValuesReadBackWhole()
{
    // A custom folder that came back shortened would name another folder.
    QFETCH(int, length);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    setApplicationFolder(dir.path());
    // "/media/Bilder" is 13 characters and each "/Ordner" adds 7. For 1023 the loop stops at 1028,
    // and truncate cuts the last segment to "/O".
    QString folder = QStringLiteral("/media/Bilder");
    while (folder.size() < length)
        folder += QStringLiteral("/Ordner");
    folder.truncate(length);

    QVERIFY(WriteIni("Allgemein", "custom_folder", folder));
    QCOMPARE(readSettings().value("Allgemein", "custom_folder"), folder);
}

void TestIniMod::unwritableApplicationFolderSendsSettingsToTheUser_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("folder missing") << "gone";
    QTest::newRow("folder is a file") << "file";
    QTest::newRow("config.ini is a folder") << "config folder";
}

void TestIniMod::unwritableApplicationFolderSendsSettingsToTheUser()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Three ways the application folder cannot hold config.ini: it is missing, it is a plain file,
    // or config.ini inside it is a folder.
    if (damage == "gone") {
        setApplicationFolder(dir.filePath("gone"));
    } else if (damage == "file") {
        QVERIFY(writeFile(dir.filePath("Skalvo"), "not a folder"));
        setApplicationFolder(dir.filePath("Skalvo"));
    } else {
        QVERIFY(QDir(dir.path()).mkdir("config.ini"));
        setApplicationFolder(dir.path());
    }
    // Each case must redirect the settings path to the per-user file before anything is written.
    QCOMPARE(settingsFilePath(), perUserFile());

    QVERIFY(WriteIni("Allgemein", "new_picture_width", "640"));

    QCOMPARE(contentsOf(perUserFile()), QByteArray("[Allgemein]\nnew_picture_width=640\n"));
    QCOMPARE(readSettings().value("Allgemein", "new_picture_width"), QStringLiteral("640"));
    // The write must not create the missing application folder.
    QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
}

void TestIniMod::installedProgramStartsTheUsersFileFromTheShippedOne()
{
    // Installed, the shipped defaults are never written, even by root, who
    // could: the user's own file starts as their copy.
    QTemporaryDir shareSkalvo;
    QVERIFY(shareSkalvo.isValid());
    // The leading comment line checks that the copy keeps lines which are not settings.
    const QByteArray shipped = "; shipped defaults\n[Allgemein]\nnew_picture_width=500\nlanguage=English\n";
    QVERIFY(writeFile(shareSkalvo.filePath("config.ini"), shipped));
    // The second argument makes this the installed layout, as isInstalledLayout confirms.
    setApplicationFolder(shareSkalvo.path(), true);
    QVERIFY(isInstalledLayout());

    // Writes are aimed at the per-user file, while reads still come from the shipped file because
    // no user file exists yet.
    QCOMPARE(settingsFilePath(), perUserFile());
    QCOMPARE(settingsReadPath(), shareSkalvo.filePath("config.ini"));
    QCOMPARE(readSettings().value("Allgemein", "new_picture_width"), QStringLiteral("500"));

    QVERIFY(WriteIniValues("Allgemein", {{"new_picture_width", "640"}, {"cfyn", "false"}}));

    QCOMPARE(contentsOf(shareSkalvo.filePath("config.ini")), shipped);
    // The user's file starts as a copy of the shipped one. The existing key is changed in place
    // and the new key is appended to its section.
    QCOMPARE(contentsOf(perUserFile()),
             QByteArray("; shipped defaults\n[Allgemein]\nnew_picture_width=640\nlanguage=English\ncfyn=false\n"));
    // Once the user's file exists, reads switch to it.
    QCOMPARE(settingsReadPath(), perUserFile());
    QCOMPARE(readSettings().value("Allgemein", "new_picture_width"), QStringLiteral("640"));

    // Later saves change the user's file only.
    QVERIFY(WriteIni("Allgemein", "new_picture_width", "800"));
    QCOMPARE(readSettings().value("Allgemein", "new_picture_width"), QStringLiteral("800"));
    QCOMPARE(contentsOf(shareSkalvo.filePath("config.ini")), shipped);
}

void TestIniMod::nowhereToWriteFailsTheWrite()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both places fail: the application folder is missing, and the config home is a plain file, so
    // no folder can be made below it.
    setApplicationFolder(dir.filePath("gone"));
    QVERIFY(writeFile(dir.filePath("config-home"), "a file, not a folder"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config-home")));

    // The write must report failure, and neither location may be created or altered.
    QVERIFY(!WriteIni("Allgemein", "language", "de"));
    QCOMPARE(readSettings().value("Allgemein", "language"), QString());
    QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
    QCOMPARE(contentsOf(dir.filePath("config-home")), QByteArray("a file, not a folder"));
}

QTEST_GUILESS_MAIN(TestIniMod)
#include "tst_inimod.moc"
