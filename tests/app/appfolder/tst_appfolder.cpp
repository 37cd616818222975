// The portable application folder as the build lays it out: settings and two complete languages.

#include "ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString appPath(const QString &relative)
{
    // SKALVO_APP_DIR names the built application folder; an unset variable gives the empty path,
    // which resolves against the current folder.
    return QDir(qEnvironmentVariable("SKALVO_APP_DIR")).filePath(relative);
}

// Every key that each language's vals.ini must hold with a non-empty text; languageIsComplete
// checks them one by one.
const char *const languageKeys[] = {"NEUE_BILDBREITE", "SELBER_ORDNER", "NEUER_ORDNER", "ORDNER_NAME",
                                    "BEREITS_KLEINERE", "BEARBEITE", "FILES_READY", "FEHLER_BEIM_UMWANDELN",
                                    "NO_PICTURES_SELECTED", "KEIN_ORDNER", "CHOOSE_CUSTOM_DIRECTORY",
                                    "CUSTOM_DIRECTORY", "SETTINGS_NOT_SAVED", "BATCH_STOPPED", "LOESCHEN",
                                    "AKTUALISIEREN", "AUSWAEHLEN", "OPTIONEN", "HILFE", "UMWANDELN", "SPEICHERN"};

// Picture stems; each must exist as 01 and 02 pictures, each also in an @2x version.
const char *const buttonPictures[] = {"loeschen", "aktualisieren", "auswaehlen", "optionen",
                                      "hilfe", "umwandeln", "speichern"};

bool runCopyIfAbsent(const QString &source, const QString &target)
{
    // Runs the CMake script COPY_IF_ABSENT_SCRIPT in script mode, with SOURCE and TARGET passed as
    // definitions.
    QProcess cmake;
    cmake.start(QStringLiteral(CMAKE_COMMAND_PATH),
                {QStringLiteral("-DSOURCE=") + source, QStringLiteral("-DTARGET=") + target,
                 QStringLiteral("-P"), QStringLiteral(COPY_IF_ABSENT_SCRIPT)});
    // Success needs all three: finished within 60 seconds, a normal exit and exit code 0; a start
    // that fails or times out gives false.
    return cmake.waitForFinished(60000) && cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so two missing files would compare equal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAppFolder : public QObject {
    Q_OBJECT

private slots:
    void shippedSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Each row pairs a key of the Allgemein section with the value the source config.ini must
        // ship.
        QTest::newRow("width") << "new_picture_width" << "500";
        QTest::newRow("same folder") << "same_directory" << "true";
        QTest::newRow("subfolder name") << "new_directory_name" << "Resized";
        QTest::newRow("skip smaller") << "override_smaller_pictures" << "false";
        QTest::newRow("custom folder") << "cfyn" << "false";
        QTest::newRow("language") << "language" << "English";
    }

    // Read from the source: the copy in the application folder may hold settings the user saved since.
    void shippedSettings()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // The path is built from SKALVO_SOURCE_DIR, so the values come from the file in the source
        // tree.
        const QString shipped = QDir(qEnvironmentVariable("SKALVO_SOURCE_DIR")).filePath(QStringLiteral("app/appfolder/config.ini"));
        QCOMPARE(profile::readString(shipped, QStringLiteral("Allgemein"), key), value);
        // For the copy in the application folder, only its existence is checked, since its values
        // may differ.
        QVERIFY(QFile::exists(appPath(QStringLiteral("config.ini"))));
    }

    void languageIsComplete_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("stopped");
        QTest::newRow("German") << QStringLiteral("Deutsch") << QStringLiteral("Abgebrochen. Umgewandelte Bilder: ");
        QTest::newRow("English") << QStringLiteral("English") << QStringLiteral("Stopped. Pictures converted: ");
    }

    void languageIsComplete()
    {
        QFETCH(QString, language);
        QFETCH(QString, stopped);
        // The folder path ends in a slash so that file names can be appended directly.
        const QString folder = appPath(QStringLiteral("lang/") + language + QLatin1Char('/'));
        for (const char *key : languageKeys) {
            const QString text = profile::readString(folder + QStringLiteral("vals.ini"), QStringLiteral("Language"),
                                                     QLatin1String(key));
            // The key is the failure message, so a missing or empty text names its key.
            QVERIFY2(!text.isEmpty(), key);
        }
        // The count follows this text directly, so its closing blank has to survive the reader.
        QVERIFY(profile::readString(folder + QStringLiteral("vals.ini"), QStringLiteral("Language"),
                                    QStringLiteral("FILES_READY")).endsWith(QLatin1String(": ")));
        QCOMPARE(profile::readString(folder + QStringLiteral("vals.ini"), QStringLiteral("Language"),
                                     QStringLiteral("BATCH_STOPPED")),
                 stopped);
        for (const char *stem : buttonPictures) {
            for (const char *look : {"01.jpg", "02.jpg", "01@2x.jpg", "02@2x.jpg"}) {
                const QString path = folder + QLatin1String(stem) + QLatin1String(look);
                QImageReader reader(path);
                // Each picture must be readable as jpeg and decode to a non-null image; the path
                // is the failure message.
                QVERIFY2(reader.format() == "jpeg" && !reader.read().isNull(), qPrintable(path));
            }
        }
    }

    // The German captions are the window's own texts, which start-up replaces with these.
    void germanCaptionsAreTheWindowTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("caption");
        // Each row pairs a key of lang/Deutsch/vals.ini with the exact caption it must hold.
        QTest::newRow("width") << "NEUE_BILDBREITE" << "Neue Bildbreite:";
        QTest::newRow("same folder") << "SELBER_ORDNER" << "Bilder im selben Ordner mit Anhang _Resized speichern.";
        QTest::newRow("new folder") << "NEUER_ORDNER" << "Im Bilder Ordner einen neuen Ordner anlegen:";
        QTest::newRow("folder name") << "ORDNER_NAME" << "(Ordner Name)";
        QTest::newRow("skip smaller") << "BEREITS_KLEINERE" << "bereits kleinere Dateien auslassen.";
        QTest::newRow("choose") << "CHOOSE_CUSTOM_DIRECTORY" << "Ordner wählen";
        QTest::newRow("custom") << "CUSTOM_DIRECTORY" << "Bestehenden Zielordner wählen:";
    }

    void germanCaptionsAreTheWindowTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, caption);
        QCOMPARE(profile::readString(appPath(QStringLiteral("lang/Deutsch/vals.ini")), QStringLiteral("Language"), key),
                 caption);
    }

    // A rebuild must not put the shipped settings over the ones the user saved.
    void settingsAreLaidDownOnlyWhereNoneExist()
    {
        QTemporaryDir dir;
        const QString shipped = dir.filePath(QStringLiteral("shipped.ini"));
        // The Skalvo folder does not exist yet, so the first copy has to create it.
        const QString target = dir.filePath(QStringLiteral("Skalvo/config.ini"));
        QFile file(shipped);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A minimal settings file; its one value, 500, is later changed to 1024 to tell the two
        // copies apart.
        file.write("[Allgemein]\nnew_picture_width=500\n");
        file.close();

        QVERIFY(runCopyIfAbsent(shipped, target));
        // The first run finds no target, so the target must now match the shipped file byte for
        // byte.
        QCOMPARE(contents(target), contents(shipped));

        profile::Document changed;
        QVERIFY(changed.load(target));
        QVERIFY(changed.setValue(QStringLiteral("Allgemein"), QStringLiteral("new_picture_width"), QStringLiteral("1024")));
        // Stands for a user's save: the target now differs from the shipped file.
        QVERIFY(changed.save(target));
        // The second run finds the target present and must leave it alone; reading back 1024
        // proves the shipped 500 was not copied over it.
        QVERIFY(runCopyIfAbsent(shipped, target));
        QCOMPARE(profile::readString(target, QStringLiteral("Allgemein"), QStringLiteral("new_picture_width")),
                 QStringLiteral("1024"));
    }
};

// A core application is enough: the test reads files and images but shows nothing.
QTEST_GUILESS_MAIN(TestAppFolder)
#include "tst_appfolder.moc"
