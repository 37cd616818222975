/*
 * Tests reading translated texts from lang/<CurrentLanguage>/vals.ini below the application
 * folder. LanguageFolder and ReadLanguageText depend on the global CurrentLanguage and on the
 * folder given to setApplicationFolder, and the tests check that both are read at each call. init
 * builds a fresh temporary tree with German, English and bare lang files before every test.
 * cleanup clears the language and restores the default folder, so no test sees another's state.
 */
#include "LanguageINI.h"
#include "define_global_vars.h"
#include "inimod.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the parent folders, then writes the bytes and replaces any earlier file. A failed
// QVERIFY here returns from this helper only, and the calling function goes on.
void writeFile(const QString &path, const QByteArray &contents)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), contents.size());
}

} // namespace

class TestLanguageIni : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void languageFolderFollowsCurrentLanguage_data();
    void languageFolderFollowsCurrentLanguage();
    void readsTheFileOfTheCurrentLanguage_data();
    void readsTheFileOfTheCurrentLanguage();
    void fileNameIsFormedAtEachCall();

private:
    // Held by pointer so init can replace it with a new empty folder for each test; replacing it
    // destroys the previous QTemporaryDir, which removes its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLanguageIni::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    setApplicationFolder(m_dir->path());
    writeFile(m_dir->filePath("lang/de/vals.ini"),
              "[Language]\nBEARBEITE=Bearbeite\nFILES_READY=\"Fertig: \"\nSELBER_ORDNER=\n");
    writeFile(m_dir->filePath("lang/en/vals.ini"), "[Language]\nBEARBEITE=Working on\n");
    // A file directly in lang, reached only when the language is empty and the path becomes
    // lang//vals.ini.
    writeFile(m_dir->filePath("lang/vals.ini"), "[Language]\nBEARBEITE=from lang itself\n");
}

void TestLanguageIni::cleanup()
{
    CurrentLanguage.clear();
    setApplicationFolder(QString());
}

void TestLanguageIni::languageFolderFollowsCurrentLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("named language") << "de" << "/lang/de/";
    // An empty language leaves two slashes side by side, "<folder>/lang//", and isDir still takes
    // that path as the lang folder itself.
    QTest::newRow("empty language names lang itself") << "" << "/lang//";
}

void TestLanguageIni::languageFolderFollowsCurrentLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);
    CurrentLanguage = language;

    QCOMPARE(LanguageFolder(), m_dir->path() + expected);
    QVERIFY(QFileInfo(LanguageFolder()).isDir());
}

void TestLanguageIni::readsTheFileOfTheCurrentLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text") << "de" << "Language" << "BEARBEITE" << "Bearbeite";
    // The quotes must be stripped while the blank inside them is kept.
    QTest::newRow("quoted text keeps its blank") << "de" << "Language" << "FILES_READY" << "Fertig: ";
    QTest::newRow("key with empty value") << "de" << "Language" << "SELBER_ORDNER" << "";
    QTest::newRow("missing key") << "de" << "Language" << "KEIN_ORDNER" << "";
    QTest::newRow("missing section") << "de" << "Sprache" << "BEARBEITE" << "";
    QTest::newRow("other language") << "en" << "Language" << "BEARBEITE" << "Working on";
    // No lang/fr folder exists, so the read gives an empty string instead of failing.
    QTest::newRow("missing language folder") << "fr" << "Language" << "BEARBEITE" << "";
    QTest::newRow("empty language reads lang/vals.ini") << "" << "Language" << "BEARBEITE"
                                                        << "from lang itself";
}

void TestLanguageIni::readsTheFileOfTheCurrentLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    CurrentLanguage = language;

    QCOMPARE(ReadLanguageText(section, key), expected);
}

void TestLanguageIni::fileNameIsFormedAtEachCall()
{
    CurrentLanguage = "de";
    QCOMPARE(ReadLanguageText("Language", "BEARBEITE"), QStringLiteral("Bearbeite"));
    CurrentLanguage = "en";
    QCOMPARE(ReadLanguageText("Language", "BEARBEITE"), QStringLiteral("Working on"));

    QTemporaryDir other;
    QVERIFY(other.isValid());
    // After the earlier reads succeeded, an empty folder must give an empty string, so the file's
    // path cannot be kept from a previous call.
    setApplicationFolder(other.path());
    QCOMPARE(ReadLanguageText("Language", "BEARBEITE"), QString());
}

QTEST_GUILESS_MAIN(TestLanguageIni)
#include "tst_languageini.moc"
