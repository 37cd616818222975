// The settings of config.ini as one value: exactly "true" and "false" are
// yes/no values, a missing file gives every default, and what a save writes
// reads back unchanged.

#include "Settings.h"
#include "TestFiles.h"
#include "inimod.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {


} // namespace

// Before each test, init gives the application folder a fresh temporary directory, so
// Settings::load sees only the config.ini that the test writes there.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { setApplicationFolder(QString()); }

    void onlyExactTextsAreYesOrNo_data();
    void onlyExactTextsAreYesOrNo();
    void missingFileGivesTheDefaults();
    void savedValuesLoadBack();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    setApplicationFolder(m_dir->path());
}

void TestSettings::onlyExactTextsAreYesOrNo_data()
{
    QTest::addColumn<QByteArray>("text"); // the value line's right side; null: no line
    QTest::addColumn<int>("expected");    // 1 yes, 0 no, -1 no value
    QTest::newRow("true") << QByteArray("true") << 1;
    QTest::newRow("false") << QByteArray("false") << 0;
    QTest::newRow("quoted true") << QByteArray("\"true\"") << 1;
    QTest::newRow("capital TRUE") << QByteArray("TRUE") << -1;
    QTest::newRow("False") << QByteArray("False") << -1;
    QTest::newRow("yes") << QByteArray("yes") << -1;
    QTest::newRow("1") << QByteArray("1") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
    QTest::newRow("missing key") << QByteArray() << -1;
}

void TestSettings::onlyExactTextsAreYesOrNo()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    QByteArray file = "[Allgemein]\nnew_picture_width=640\n";
    // A null text writes only the width line. Otherwise all three yes/no keys get the same text,
    // so one row checks the parsing of each of them.
    if (!text.isNull()) {
        for (const char *key : {"same_directory", "override_smaller_pictures", "cfyn"})
            file += QByteArray(key) + '=' + text + '\n';
    }
    QVERIFY(writeFile(m_dir->filePath("config.ini"), file));

    const Settings settings = Settings::load();

    // Maps the row's number to the optional: -1 gives no value, 0 gives false, 1 gives true. For
    // example, the TRUE row expects nullopt for all three keys.
    const std::optional<bool> value = expected < 0 ? std::nullopt : std::optional<bool>(expected == 1);
    QCOMPARE(settings.same_directory, value);
    QCOMPARE(settings.override_smaller_pictures, value);
    QCOMPARE(settings.cfyn, value);
    // The width still reads back, which shows the file was parsed even when the yes/no texts are
    // rejected.
    QCOMPARE(settings.new_picture_width, QString("640"));
}

void TestSettings::missingFileGivesTheDefaults()
{
    // With no config.ini in the fresh folder, load must equal a default-constructed Settings.
    QCOMPARE(Settings::load(), Settings{});
    QVERIFY(Settings{}.new_picture_width.isEmpty()); // not "500": the box is emptied
}

void TestSettings::savedValuesLoadBack()
{
    QVERIFY(writeFile(m_dir->filePath("config.ini"), "[Allgemein]\nlanguage=Deutsch\n"));
    Settings saved;
    // Blanks, quotes, a semicolon and an equals sign in the values must all survive the save and
    // load unchanged.
    saved.new_picture_width = " 640 ";
    saved.same_directory = false;
    saved.new_directory_name = "\"klein\"";
    saved.override_smaller_pictures = true;
    saved.cfyn = true;
    saved.custom_folder = "/srv/Bilder; klein=ja";
    // save leaves the language line alone, so the reload gives the Deutsch already in the file.
    saved.language = "English"; // never written

    QVERIFY(saved.save());

    Settings expected = saved;
    expected.language = "Deutsch";
    QCOMPARE(Settings::load(), expected);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
