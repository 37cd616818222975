// Start-up: the settings and the language folder applied to the window as
// created, and the failures that end the program before it is shown.

#include "AppFolderFixture.h"
#include "Dialogs.h"
#include "SkinWidgets.h"
#include "define_global_vars.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

// What standard error received while it was held.
class StderrCapture {
public:
    // Standard error is flushed first so that text already buffered before the capture still goes
    // to the real stream, and descriptor 2 is duplicated before it is redirected so that release
    // can put the original back.
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        m_file.open();
        // From here on, anything this process writes to standard error lands in the temporary file
        // until release is called.
        dup2(m_file.handle(), STDERR_FILENO);
    }
    // Restoring in the destructor gives standard error back even when a test fails before it calls
    // release itself.
    ~StderrCapture() { release(); }
    QString release()
    {
        // Only the first call switches the descriptor back; m_saved of -1 marks that as done, so
        // the destructor after an explicit release only reads the file again.
        if (m_saved >= 0) {
            // A second flush moves text still held in the stdio buffer into the file before
            // descriptor 2 is pointed back at the original stream.
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
        // The file is reopened by name and read in full, so every call returns everything captured
        // so far, decoded with the local 8-bit encoding.
        return QString::fromLocal8Bit(AppFolderFixture::readFile(m_file.fileName()));
    }

private:
    // QTemporaryFile removes its file when the capture is destroyed.
    QTemporaryFile m_file;
    int m_saved = -1;
};

struct ShownState {
    bool gleicherYes, gleicherNo, neuerYes, neuerNo, cfYes, cfNo, kleinereYes, kleinereNo;
};

} // namespace

// Each test builds its own AppFolderFixture, so every test function starts with a fresh
// application folder and settings file.
class tst_StartUp : public QObject {
    Q_OBJECT

private slots:
    // The message handlers set by the tests capture local variables by reference; clearing the
    // handler after each test keeps a later message from reaching a lambda whose variables are
    // gone.
    void cleanup()
    {
        dialogs::setMessageHandler({});
    }

    void settingsTable_data();
    void settingsTable();
    void noSettingsFile();
    void languageTexts();
    void missingLanguageKeys();
    void noLanguageFile();
    void buttonPictures();
    void missingPicture_data();
    void missingPicture();
    void unreadablePicture();
    void failedStartShowsMessageAndExits();
    void missingBarControlEndsStart();
};

// Each row is a settings file and the state start-up must leave. Every yes/no column is true when
// that picture is not hidden, so a pair of true/false shows which of the two pictures is visible.
void tst_StartUp::settingsTable_data()
{
    QTest::addColumn<QStringList>("config");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<bool>("gleicherYes");
    QTest::addColumn<bool>("gleicherNo");
    QTest::addColumn<bool>("neuerYes");
    QTest::addColumn<bool>("neuerNo");
    QTest::addColumn<bool>("cfYes");
    QTest::addColumn<bool>("cfNo");
    QTest::addColumn<bool>("kleinereYes");
    QTest::addColumn<bool>("kleinereNo");
    QTest::addColumn<bool>("neuerOrdnerEnabled");
    QTest::addColumn<bool>("customFolderShown");
    QTest::addColumn<QString>("cfPath");

    //                                                                                                                  width     name       gY     gN     nY     nN     cY     cN     kY     kN     enabled custom cf_path
    QTest::newRow("same folder")
        << QStringList{"new_picture_width=640", "same_directory=true", "new_directory_name=klein", "override_smaller_pictures=true", "cfyn=false"}
        << "640" << "klein" << true << false << false << true << false << true << true << false << false << false << "";
    // same_directory=false swaps the shown pictures: gleicher_ordner_no and neuer_ordner_yes are
    // visible, and neuer_ordner becomes enabled. override_smaller_pictures=false leaves
    // kleinere_no visible.
    QTest::newRow("new subfolder")
        << QStringList{"new_picture_width=500", "same_directory=false", "new_directory_name=Resized", "override_smaller_pictures=false", "cfyn=false"}
        << "500" << "Resized" << false << true << true << false << false << true << false << true << true << false << "";
    // cfyn=true wins over same_directory=true: gleicher_ordner_yes and neuer_ordner_yes are
    // hidden, both custom-folder pictures are shown, custom_folder is visible with its path, and
    // neuer_ordner stays disabled.
    QTest::newRow("custom folder over same folder")
        << QStringList{"same_directory=true", "cfyn=true", "custom_folder=/srv/out"}
        << "" << "" << false << true << false << true << true << true << false << true << false << true << "/srv/out";
    // This row differs from the one above only in neuer_ordner being enabled, because
    // same_directory is false here.
    QTest::newRow("custom folder over new subfolder")
        << QStringList{"same_directory=false", "cfyn=true", "custom_folder=/srv/out"}
        << "" << "" << false << true << false << true << true << true << false << true << true << true << "/srv/out";
    // With no keys at all the widgets stay as created, which includes both gleicher_ordner
    // pictures being visible at the same time.
    QTest::newRow("nothing set: as created")
        << QStringList{}
        << "" << "" << true << true << false << true << false << false << false << true << false << false << "";
    // Only the lower-case word true is taken. TRUE and True leave everything as in the empty row,
    // and custom_folder is then not shown even though its path is given.
    QTest::newRow("TRUE in capitals is no value")
        << QStringList{"same_directory=TRUE", "override_smaller_pictures=True", "cfyn=TRUE", "custom_folder=/srv/out"}
        << "" << "" << true << true << false << true << false << false << false << true << false << false << "";
    // cfyn=true without a custom_folder key gives the same state as the custom-folder row above,
    // but with an empty cf_path.
    QTest::newRow("custom folder without its path")
        << QStringList{"same_directory=true", "cfyn=true"}
        << "" << "" << false << true << false << true << true << true << false << true << false << true << "";
    // The width is copied as text without any number check, and "yes" for same_directory counts as
    // no value, exactly like an empty setting.
    QTest::newRow("width not a number")
        << QStringList{"new_picture_width=abc", "same_directory=yes"}
        << "abc" << "" << true << true << false << true << false << false << false << true << false << false << "";
}

// The row's keys replace LoadedForm's default settings, so language=Deutsch is appended to every
// row; without it start-up would not pick the complete Deutsch language that LoadedForm writes.
void tst_StartUp::settingsTable()
{
    QFETCH(QStringList, config);
    AppFolderFixture folder;
    LoadedForm loaded(folder, config + QStringList{"language=Deutsch"});
    Form1 &form = *loaded.form;

    QTEST(form.neue_breite->text(), "width");
    QVERIFY(form.neue_breite->isEnabled());
    QTEST(form.neuer_ordner->text(), "folderName");
    QTEST(!form.gleicher_ordner_yes->isHidden(), "gleicherYes");
    QTEST(!form.gleicher_ordner_no->isHidden(), "gleicherNo");
    QTEST(!form.neuer_ordner_yes->isHidden(), "neuerYes");
    QTEST(!form.neuer_ordner_no->isHidden(), "neuerNo");
    QTEST(!form.cf_yes->isHidden(), "cfYes");
    QTEST(!form.cf_no->isHidden(), "cfNo");
    QTEST(!form.kleinere_yes->isHidden(), "kleinereYes");
    QTEST(!form.kleinere_no->isHidden(), "kleinereNo");
    QTEST(form.neuer_ordner->isEnabled(), "neuerOrdnerEnabled");
    QTEST(!form.custom_folder->isHidden(), "customFolderShown");
    QTEST(form.cf_path->text(), "cfPath");
    // The pressed pictures are never touched by start-up.
    for (QWidget *pressed : {static_cast<QWidget *>(form.same_dir_mousedown), static_cast<QWidget *>(form.new_dir_mousedown),
                             static_cast<QWidget *>(form.cf_mousedown), static_cast<QWidget *>(form.kleinere_mousedown)})
        QVERIFY(pressed->isHidden());
    // The window height does not depend on any setting. 4215 twips divided by 15 twips per pixel
    // gives the 281 pixels checked next.
    QCOMPARE(form.heightTwips(), 4215.0f);
    QCOMPARE(form.height(), 281);
    QCOMPARE(CurrentLanguage, QString("Deutsch"));
}

// No config.ini is written here, so start-up runs without any settings file.
void tst_StartUp::noSettingsFile()
{
    AppFolderFixture folder;
    auto bar = std::make_shared<FakeBar>();

    // The empty language names lang itself: without pictures there, the first picture ends start-up.
    {
        // The first window lives in its own block, so it is destroyed before the second window is
        // created.
        Form1 form(fakeBarFactory(bar));
        try {
            form_load(form);
            QFAIL("start-up went on without button pictures");
        } catch (const StartUpError &error) {
            QVERIFY2(error.message().contains("loeschen01.jpg"), qPrintable(error.message()));
        }
        QCOMPARE(CurrentLanguage, QString());
        QCOMPARE(form.neue_breite->text(), QString()); // emptied, not "500"
    }

    // An empty language name resolves to the lang folder itself, so this puts vals.ini and the
    // fourteen pictures exactly where the start-up without settings looks for them.
    folder.writeLanguage(QString(), {"NEUE_BILDBREITE=Breite"});
    Form1 form(fakeBarFactory(bar));
    form_load(form);
    QCOMPARE(form.Optionen01->text(), QString("Breite"));
    QCOMPARE(form.neuer_ordner->text(), QString());
    QVERIFY(!form.gleicher_ordner_yes->isHidden());
    QVERIFY(!form.gleicher_ordner_no->isHidden());
    QVERIFY(form.cf_yes->isHidden() && form.cf_no->isHidden());
    // settings carries the speichern pictures, which come last in the load order, so a picture on
    // it shows that all fourteen were loaded.
    QVERIFY(!form.settings->normalPicture().isNull());
}

void tst_StartUp::languageTexts()
{
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    Form1 &form = *loaded.form;

    // Each pair holds the text shown and the key it should come from. completeLanguage gives every
    // key the text "text of KEY", so a mix-up between two keys fails the comparison.
    const QList<QPair<QString, QString>> captions = {
        {form.Optionen01->text(), "NEUE_BILDBREITE"},  {form.Optionen02->text(), "SELBER_ORDNER"},
        {form.Optionen03->text(), "NEUER_ORDNER"},     {form.ordner_name->text(), "ORDNER_NAME"},
        {form.bereits_kleinere->text(), "BEREITS_KLEINERE"},
        {form.custom_folder->text(), "CHOOSE_CUSTOM_DIRECTORY"}, {form.existing_folder->text(), "CUSTOM_DIRECTORY"},
        {LanguageTexts.BEARBEITE, "BEARBEITE"},        {LanguageTexts.FILES_READY, "FILES_READY"},
        {LanguageTexts.FEHLER_BEIM_UMWANDELN, "FEHLER_BEIM_UMWANDELN"},
        {LanguageTexts.NO_PICTURES_SELECTED, "NO_PICTURES_SELECTED"}, {LanguageTexts.KEIN_ORDNER, "KEIN_ORDNER"},
        {LanguageTexts.SETTINGS_NOT_SAVED, "SETTINGS_NOT_SAVED"}, {LanguageTexts.BATCH_STOPPED, "BATCH_STOPPED"},
    };
    for (const auto &[shown, key] : captions)
        QCOMPARE(shown, "text of " + key);
    // Texts that no language key replaces keep their design text.
    QCOMPARE(form.breiten_einheit->text(), QString("px"));
    QCOMPARE(form.info->text(), QString("Info"));
}

void tst_StartUp::missingLanguageKeys()
{
    AppFolderFixture folder;
    folder.writeConfig({"language=Teil"});
    // The negative lookahead drops the lines that start with NEUE_BILDBREITE or SELBER_ORDNER.
    // SELBER_ORDNER is then added back with an empty value, so one caption has its key missing and
    // the other has an empty value; both must come out empty.
    QStringList vals = completeLanguage().filter(QRegularExpression("^(?!NEUE_BILDBREITE|SELBER_ORDNER)"));
    vals << "SELBER_ORDNER=";
    folder.writeLanguage("Teil", vals);
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    form_load(form);

    QCOMPARE(form.Optionen01->text(), QString()); // never the design text "Neue Bildbreite:"
    QCOMPARE(form.Optionen02->text(), QString());
    QCOMPARE(form.Optionen03->text(), QString("text of NEUER_ORDNER"));
    QCOMPARE(form.existing_folder->text(), QString("text of CUSTOM_DIRECTORY"));
}

// writeLanguage with no lines writes no vals.ini but still writes the pictures, so start-up gets
// past the pictures and reaches the texts without any language file.
void tst_StartUp::noLanguageFile()
{
    AppFolderFixture folder;
    folder.writeConfig({"language=Leer"});
    folder.writeLanguage("Leer", {});
    // The global is given a value first, so the test can see that start-up clears it instead of
    // leaving the text from earlier.
    LanguageTexts.KEIN_ORDNER = "left over";
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    form_load(form);

    for (QLabel *label : {static_cast<QLabel *>(form.Optionen01), static_cast<QLabel *>(form.Optionen02),
                          static_cast<QLabel *>(form.Optionen03), static_cast<QLabel *>(form.ordner_name),
                          static_cast<QLabel *>(form.bereits_kleinere), static_cast<QLabel *>(form.existing_folder)})
        QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
    QCOMPARE(form.custom_folder->text(), QString());
    QCOMPARE(LanguageTexts.KEIN_ORDNER, QString());
    QCOMPARE(LanguageTexts.BEARBEITE, QString());
}

void tst_StartUp::buttonPictures()
{
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    // Every PictureButton of the window is checked, so a button that start-up forgot would also
    // fail.
    for (PictureButton *button : loaded.form->findChildren<PictureButton *>()) {
        QVERIFY2(!button->normalPicture().isNull(), qPrintable(button->objectName()));
        // The normal pictures of the fixture are white, the second ones black.
        QVERIFY(button->normalPicture().toImage().pixelColor(5, 5).lightness() > 200);
        // JPEG compression may shift the colours, so the sample at (5,5), well inside the 20×10
        // picture, is compared against lightness thresholds rather than exact values.
        QVERIFY(button->secondPicture().toImage().pixelColor(5, 5).lightness() < 50);
        QVERIFY(button->text().isEmpty());
    }
    // Seven buttons, each with a normal and a second picture, match the fourteen names of
    // buttonPictureNames.
    QCOMPARE(loaded.form->findChildren<PictureButton *>().size(), 7);
}

// loeschenLoaded says whether loeschen got its picture before start-up stopped. Only when
// loeschen01.jpg itself is missing does it stay empty; a missing picture later in the order leaves
// loeschen loaded.
void tst_StartUp::missingPicture_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("loeschenLoaded");
    QTest::newRow("first of all") << "loeschen01.jpg" << false;
    QTest::newRow("second of Command4") << "aktualisieren02.jpg" << true;
    QTest::newRow("second of settings") << "speichern02.jpg" << true;
}

void tst_StartUp::missingPicture()
{
    QFETCH(QString, missing);
    AppFolderFixture folder;
    folder.writeConfig({"language=Deutsch"});
    folder.writeLanguage("Deutsch", completeLanguage(), {missing});
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    try {
        form_load(form);
        QFAIL("start-up went on without a button picture");
    } catch (const StartUpError &error) {
        // The message must name the full path of the missing picture, not only its file name.
        QVERIFY2(error.message().contains(folder.languageFolder("Deutsch") + '/' + missing), qPrintable(error.message()));
    }
    QTEST(!form.loeschen->normalPicture().isNull(), "loeschenLoaded");
    // settings is loaded last, so its picture stays empty in every row, even when speichern02.jpg
    // is the only one missing.
    QVERIFY(form.settings->normalPicture().isNull());
}

// hilfe01.jpg exists but holds plain text, so start-up has to treat a picture it cannot read the
// same way as a missing one.
void tst_StartUp::unreadablePicture()
{
    AppFolderFixture folder;
    folder.writeConfig({"language=Deutsch"});
    folder.writeLanguage("Deutsch", completeLanguage());
    AppFolderFixture::writeFile(folder.languageFolder("Deutsch") + "/hilfe01.jpg", "no picture at all");
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    QVERIFY_THROWS_EXCEPTION(StartUpError, form_load(form));
}

void tst_StartUp::failedStartShowsMessageAndExits()
{
    AppFolderFixture folder;
    folder.writeConfig({"language=Deutsch"});
    folder.writeLanguage("Deutsch", completeLanguage(), {"umwandeln02.jpg"});
    QList<dialogs::Message> messages;
    bool windowShown = false;
    // The handler also records whether any top-level window was visible when the message came,
    // which shows whether the message arrives before the window is shown.
    dialogs::setMessageHandler([&](const dialogs::Message &message) {
        messages.append(message);
        for (QWidget *window : QApplication::topLevelWidgets())
            windowShown = windowShown || window->isVisible();
    });

    // Standard error is held only around runSkalvo and is released before the checks, so the
    // test's own output goes to the real stream.
    StderrCapture stderrCapture;
    const int status = runSkalvo(fakeBarFactory(std::make_shared<FakeBar>()));
    const QString errorOutput = stderrCapture.release();

    QVERIFY(status != 0);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().title, ApplicationTitle);
    QVERIFY2(messages.first().text.contains("umwandeln02.jpg"), qPrintable(messages.first().text));
    // The text of the message box and the text on standard error must be the same.
    QCOMPARE(errorOutput.trimmed(), messages.first().text);
    QVERIFY(!windowShown);
}

void tst_StartUp::missingBarControlEndsStart()
{
    AppFolderFixture folder;
    folder.writeConfig({"language=Deutsch"});
    folder.writeLanguage("Deutsch", completeLanguage());
    QList<dialogs::Message> messages;
    dialogs::setMessageHandler([&](const dialogs::Message &message) { messages.append(message); });
    // The factory returns no bar and only a reason. Start-up must give up and put both the
    // control's name and that reason into its single message.
    const BarFactory missingBar = [](QWidget *, const QRect &) {
        return HostedBar{nullptr, nullptr, "the class is not registered"};
    };

    StderrCapture stderrCapture;
    const int status = runSkalvo(missingBar);
    // The captured text is not checked; capturing it only keeps the program's error output out of
    // the test log.
    stderrCapture.release();

    QVERIFY(status != 0);
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().text.contains("qbProgressBar.qbProgress"));
    QVERIFY(messages.first().text.contains("the class is not registered"));
}

QTEST_MAIN(tst_StartUp)
#include "tst_StartUp.moc"
