/*
 * Checks how language texts are found. LanguageFolder builds lang/<language>/ under the
 * application folder, and ReadLanguageText reads one key of vals.ini in that folder. init writes
 * three vals.ini files into a fresh application folder: one for de, one for en, and one in lang
 * itself. cleanup resets the folder. The tests cover quoting, empty and missing keys, a missing
 * section or folder, and forming the path anew from the current application folder on every call.
 */
#include "LanguageINI.h"
#include "TestFiles.h"
#include "inimod.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {


} // namespace

class TestLanguageIni : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void languageFolderFollowsTheLanguage_data();
    void languageFolderFollowsTheLanguage();
    void readsTheFileOfTheLanguage_data();
    void readsTheFileOfTheLanguage();
    void fileNameIsFormedAtEachCall();
    void messageTextsComeBackAsOneValue();

private:
    // Replaced in each init; replacing it deletes the previous test's folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLanguageIni::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    setApplicationFolder(m_dir->path());
    // FILES_READY is quoted so that its trailing blank survives, and SELBER_ORDNER is present with
    // an empty value.
    QVERIFY(writeFile(m_dir->filePath("lang/de/vals.ini"),
              "[Language]\nBEARBEITE=Bearbeite\nFILES_READY=\"Fertig: \"\nSELBER_ORDNER=\n"));
    QVERIFY(writeFile(m_dir->filePath("lang/en/vals.ini"), "[Language]\nBEARBEITE=Working on\n"));
    // The file directly in lang, reached when the language is empty.
    QVERIFY(writeFile(m_dir->filePath("lang/vals.ini"), "[Language]\nBEARBEITE=from lang itself\n"));
}

void TestLanguageIni::cleanup()
{
    setApplicationFolder(QString());
}

void TestLanguageIni::languageFolderFollowsTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("named language") << "de" << "/lang/de/";
    // An empty language leaves a double slash, which still names lang itself, as the isDir check
    // confirms.
    QTest::newRow("empty language names lang itself") << "" << "/lang//";
}

void TestLanguageIni::languageFolderFollowsTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);

    QCOMPARE(LanguageFolder(language), m_dir->path() + expected);
    // Each folder exists because init wrote a file into it.
    QVERIFY(QFileInfo(LanguageFolder(language)).isDir());
}

void TestLanguageIni::readsTheFileOfTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text") << "de" << "Language" << "BEARBEITE" << "Bearbeite";
    // The quotes are dropped and the blank inside them is kept.
    QTest::newRow("quoted text keeps its blank") << "de" << "Language" << "FILES_READY" << "Fertig: ";
    QTest::newRow("key with empty value") << "de" << "Language" << "SELBER_ORDNER" << "";
    QTest::newRow("missing key") << "de" << "Language" << "KEIN_ORDNER" << "";
    QTest::newRow("missing section") << "de" << "Sprache" << "BEARBEITE" << "";
    QTest::newRow("other language") << "en" << "Language" << "BEARBEITE" << "Working on";
    // No fr folder exists; the read gives an empty string instead of failing.
    QTest::newRow("missing language folder") << "fr" << "Language" << "BEARBEITE" << "";
    QTest::newRow("empty language reads lang/vals.ini") << "" << "Language" << "BEARBEITE"
                                                        << "from lang itself";
}

void TestLanguageIni::readsTheFileOfTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QCOMPARE(ReadLanguageText(language, section, key), expected);
}

void TestLanguageIni::fileNameIsFormedAtEachCall()
{
    QCOMPARE(ReadLanguageText("de", "Language", "BEARBEITE"), QStringLiteral("Bearbeite"));
    QCOMPARE(ReadLanguageText("en", "Language", "BEARBEITE"), QStringLiteral("Working on"));

    QTemporaryDir other;
    QVERIFY(other.isValid());
    // Moving the application folder must change where the next read looks. The new folder has no
    // lang files, so the text comes back empty.
    setApplicationFolder(other.path());
    QCOMPARE(ReadLanguageText("de", "Language", "BEARBEITE"), QString());
}

void TestLanguageIni::messageTextsComeBackAsOneValue()
{
    LanguageTexts expected;
    expected.CurrentLanguage = "de";
    expected.BEARBEITE = "Bearbeite";
    expected.FILES_READY = "Fertig: ";
    // The comparison covers the whole value, so any field not set here must keep its default.
    QCOMPARE(readLanguageTexts("de"), expected);

    // A language without a folder: every text empty, the language kept all the same.
    LanguageTexts missing;
    missing.CurrentLanguage = "fr";
    // Every text is empty, yet CurrentLanguage still holds the requested language.
    QCOMPARE(readLanguageTexts("fr"), missing);
}

QTEST_GUILESS_MAIN(TestLanguageIni)
#include "tst_languageini.moc"
