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
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QTest>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#endif

namespace {

// What standard error received while it was held.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        // Keeps a copy of the original standard error descriptor so that release() can put it back
        // after fd 2 has been pointed at the temporary file.
        m_saved = dup(STDERR_FILENO);
        m_file.open();
        // From here on, anything written to fd 2 lands in the temporary file, whether it comes
        // through stdio or straight to the descriptor. handle() is only valid because open() ran
        // on the line before.
        dup2(m_file.handle(), STDERR_FILENO);
    }
    // The destructor also restores fd 2 when a check returns early before release() was called;
    // the text it returns is then dropped.
    ~StderrCapture() { release(); }
    // Restores fd 2 only once, because m_saved becomes -1 after the first call. A later call, such
    // as the destructor's, just reads the file again. Each call returns everything captured so
    // far, read back by the file's name.
    QString release()
    {
        if (m_saved >= 0) {
            // A second flush pushes text still in stdio's buffer into the capture file before the
            // descriptor switches back. Without it, that text would reach the real stderr instead.
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
        return QString::fromLocal8Bit(AppFolderFixture::readFile(m_file.fileName()));
    }

private:
    // The temporary file is deleted with the object, so the captured text can be read only while
    // the capture exists.
    QTemporaryFile m_file;
    // -1 means there is nothing to restore.
    int m_saved = -1;
};

struct ShownState {
    bool gleicherYes, gleicherNo, neuerYes, neuerNo, cfYes, cfNo, kleinereYes, kleinereNo;
};

} // namespace

class TestStartUp : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this after every test function and every data row. It sets the message handler
    // and the application folder back, so a row that installed them, such as an installed-settings
    // row or a failed-start test, does not carry them into the next one.
    void cleanup()
    {
        dialogs::setMessageHandler({});
        setApplicationFolder(QString());
    }

    void settingsTable_data();
    void settingsTable();
    void damagedSettingsFallBackToTheShippedLanguage_data();
    void damagedSettingsFallBackToTheShippedLanguage();
    void noUsableLanguageNamesTheSettingsFile();
    void settingsFileIsReadOnce();
    void languageTexts();
    void missingLanguageKeys();
    void noLanguageFile();
    void buttonPictures();
    void missingPicture_data();
    void missingPicture();
    void unreadablePicture();
    void failedStartShowsMessageAndExits();
    void missingBarControlEndsStart();
    // Last: the event loop it leaves by an exception is not one later tests should share.
    void failureWhileRunningIsNoFailedStart();
};

void TestStartUp::settingsTable_data()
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
    // In the rows, this is true exactly where same_directory=false is read: "new subfolder" and
    // "custom folder over new subfolder". So cfyn does not change whether the folder name field is
    // enabled.
    QTest::addColumn<bool>("neuerOrdnerEnabled");
    QTest::addColumn<bool>("customFolderShown");
    QTest::addColumn<QString>("cfPath");

    //                                                                                                                  width     name       gY     gN     nY     nN     cY     cN     kY     kN     enabled custom cf_path
    QTest::newRow("same folder")
        << QStringList{"new_picture_width=640", "same_directory=true", "new_directory_name=klein", "override_smaller_pictures=true", "cfyn=false"}
        << "640" << "klein" << true << false << false << true << false << true << true << false << false << false << "";
    // With same_directory=false, the "no" picture of the same-folder pair and the "yes" picture of
    // the new-folder pair are shown. override_smaller_pictures=false shows only kleinere_no.
    QTest::newRow("new subfolder")
        << QStringList{"new_picture_width=500", "same_directory=false", "new_directory_name=Resized", "override_smaller_pictures=false", "cfyn=false"}
        << "500" << "Resized" << false << true << true << false << false << true << false << true << true << false << "";
    // With cfyn=true, the custom folder wins over same_directory=true. Both the same-folder and
    // the new-folder "yes" pictures are hidden, and cf_path takes the custom_folder value.
    QTest::newRow("custom folder over same folder")
        << QStringList{"same_directory=true", "cfyn=true", "custom_folder=/srv/out"}
        << "" << "" << false << true << false << true << true << true << false << true << false << true << "/srv/out";
    QTest::newRow("custom folder over new subfolder")
        << QStringList{"same_directory=false", "cfyn=true", "custom_folder=/srv/out"}
        << "" << "" << false << true << false << true << true << true << false << true << true << true << "/srv/out";
    // With no key at all, each pair keeps its pictures as created, for example both same-folder
    // pictures visible (true, true).
    QTest::newRow("nothing set: as created")
        << QStringList{}
        << "" << "" << true << true << false << true << false << false << false << true << false << false << "";
    // Only lower-case "true" counts. Here every flag falls back to the "nothing set" row, and
    // custom_folder is not shown because cfyn is not read as set.
    QTest::newRow("TRUE in capitals is no value")
        << QStringList{"same_directory=TRUE", "override_smaller_pictures=True", "cfyn=TRUE", "custom_folder=/srv/out"}
        << "" << "" << true << true << false << true << false << false << false << true << false << false << "";
    // cfyn=true alone still shows the custom folder option; the path stays empty.
    QTest::newRow("custom folder without its path")
        << QStringList{"same_directory=true", "cfyn=true"}
        << "" << "" << false << true << false << true << true << true << false << true << false << true << "";
    // The width is copied as the text "abc" without a number check, while "yes" counts as no
    // value, like the capitals.
    QTest::newRow("width not a number")
        << QStringList{"new_picture_width=abc", "same_directory=yes"}
        << "abc" << "" << true << true << false << true << false << false << false << true << false << false << "";
}

void TestStartUp::settingsTable()
{
    QFETCH(QStringList, config);
    AppFolderFixture folder;
    // language=Deutsch is appended to every row, so each row also loads a language and can check
    // it at the end.
    LoadedForm loaded(folder, config + QStringList{"language=Deutsch"});
    Form1 &form = *loaded.form;

    QTEST(form.neue_breite->text(), "width");
    // Unlike the folder name field, the width field is enabled in every row.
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
    // The two heights agree: 4215 twips at 15 twips per pixel gives 281 pixels.
    QCOMPARE(form.heightTwips(), 4215.0f);
    QCOMPARE(form.height(), 281);
    QCOMPARE(form.languageTexts().CurrentLanguage, QString("Deutsch"));
}

void TestStartUp::damagedSettingsFallBackToTheShippedLanguage_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: no file; "<folder>": config.ini is a folder
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("languages"); // the folders under lang/
    QTest::addColumn<QString>("shippedLanguage"); // installed: the language of the shipped config.ini
    QTest::addColumn<QString>("expectedLanguage");

    // A fixed pattern rather than random bytes, so a failing row can be reproduced. Each value is
    // (i * 7919) % 251, which stays below 251.
    QByteArray garbage(4096, Qt::Uninitialized);
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919) % 251);
    // Most rows offer English, so the portable fallback can pick it.
    const QStringList both{"Deutsch", "English"};
    // A portable folder's settings file is its shipped one: a language it cannot use gives English, the
    // language the shipped settings and the program's own texts are in.
    QTest::newRow("no settings file") << QByteArray() << false << both << "" << "English";
    QTest::newRow("binary garbage") << garbage << false << both << "" << "English";
    QTest::newRow("settings file is a folder") << QByteArray("<folder>") << false << both << "" << "English";
    QTest::newRow("empty language") << QByteArray("[Allgemein]\nlanguage=\nnew_picture_width=640\n") << false << both
                                    << "" << "English";
    QTest::newRow("unknown language") << QByteArray("[Allgemein]\nlanguage=Klingon\nnew_picture_width=640\n")
                                      << false << both << "" << "English";
    QTest::newRow("language leaving lang") << QByteArray("[Allgemein]\nlanguage=..\n") << false << both << "" << "English";
    // Without English, the first language folder by name.
    QTest::newRow("unknown language, no English") << QByteArray("[Allgemein]\nlanguage=Klingon\n") << false
                                                  << QStringList{"Deutsch", "Nederlands"} << "" << "Deutsch";
    // Installed, the shipped config.ini names the default.
    QTest::newRow("installed, unknown language") << QByteArray("[Allgemein]\nlanguage=Klingon\n") << true << both
                                                 << "English" << "English";
    QTest::newRow("installed, no user file") << QByteArray() << true << both << "English" << "English";
    // The fallback follows the shipped file even when it names German, so English is only the
    // portable default.
    QTest::newRow("installed, shipped German") << QByteArray("[Allgemein]\nlanguage=Klingon\n") << true << both
                                               << "Deutsch" << "Deutsch";
}

void TestStartUp::damagedSettingsFallBackToTheShippedLanguage()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, installed);
    QFETCH(QStringList, languages);
    QFETCH(QString, shippedLanguage);
    QFETCH(QString, expectedLanguage);
    AppFolderFixture folder;
    QTemporaryDir configHome;
    // XDG_CONFIG_HOME is pointed at a folder that is removed when the row ends. The variable stays
    // set afterwards, and each row sets it to its own fresh folder before start-up runs.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    for (const QString &language : languages)
        folder.writeLanguage(language, {"NEUE_BILDBREITE=width in " + language});
    // For example, shippedLanguage "Deutsch" gives "[Allgemein]\nlanguage=Deutsch\n". It is only
    // written in the installed rows.
    const QByteArray shipped = "[Allgemein]\nlanguage=" + shippedLanguage.toLatin1() + '\n';
    QString settingsFile = folder.configPath();
    // Installed: the fixture's config.ini becomes the shipped file, and the row's bytes go to the
    // per-user path instead.
    if (installed) {
        setApplicationFolder(folder.path(), true);
        AppFolderFixture::writeFile(folder.configPath(), QString::fromLatin1(shipped));
        settingsFile = perUserSettingsPath();
        // The parent folder is created so that the write or the mkpath below has somewhere to go.
        QDir().mkpath(QFileInfo(settingsFile).path());
    }
    if (settings == "<folder>") {
        QVERIFY(QDir().mkpath(settingsFile));
    } else if (!settings.isEmpty()) {
        QFile file(settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    // A snapshot taken before start-up, so the checks below can show that start-up wrote, created
    // and removed nothing.
    const QFileInfo before(settingsFile);

    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    form_load(form);

    QCOMPARE(form.languageTexts().CurrentLanguage, expectedLanguage);
    QCOMPARE(form.Optionen01->text(), "width in " + expectedLanguage);
    // A button picture from the chosen language's folder is loaded. The fallback therefore leads
    // to a complete start-up, not only to texts.
    QVERIFY(!form.settings->normalPicture().isNull());
    // Only rows whose bytes hold this key get this check; the garbage and empty rows do not.
    if (settings.contains("new_picture_width=640"))
        QCOMPARE(form.neue_breite->text(), QString("640")); // the other keys keep their rules
    // Nothing is written until the user saves.
    const QFileInfo after(settingsFile);
    QCOMPARE(after.exists(), before.exists());
    // isFile() is false in the "no file" and "folder" rows, so only a real file is compared byte
    // for byte.
    if (before.isFile())
        QCOMPARE(AppFolderFixture::readFile(settingsFile), settings);
    if (installed)
        QCOMPARE(AppFolderFixture::readFile(folder.configPath()), shipped);
}

void TestStartUp::noUsableLanguageNamesTheSettingsFile()
{
    AppFolderFixture folder;
    folder.writeConfig({"language=Klingon"});
    // lang/ exists but holds no language, so no fallback can be found either.
    QDir().mkpath(folder.path() + "/lang");
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    try {
        form_load(form);
        QFAIL("start-up went on without a language");
    } catch (const StartUpError &error) {
        // The message names the settings file by its native path and quotes the language that was
        // asked for.
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(folder.configPath())), qPrintable(error.message()));
        QVERIFY2(error.message().contains("\"Klingon\""), qPrintable(error.message()));
        // No picture is mentioned, because start-up ends before any picture is looked up.
        QVERIFY2(!error.message().contains(".jpg"), qPrintable(error.message()));
    }
    // The file is left exactly as the fixture wrote it.
    QCOMPARE(AppFolderFixture::readFile(folder.configPath()), QByteArray("[Allgemein]\nlanguage=Klingon\n"));
}

void TestStartUp::settingsFileIsReadOnce()
{
#ifdef Q_OS_LINUX
    // However large the file, start-up reads it one time, not once per key.
    AppFolderFixture folder;
    folder.writeConfig({"new_picture_width=500", "same_directory=false", "new_directory_name=Klein",
                        "override_smaller_pictures=true", "cfyn=true", "custom_folder=/tmp", "language=Deutsch"});
    folder.writeLanguage("Deutsch", completeLanguage());
    // Non-blocking, so the read loop below ends when the event queue is empty instead of waiting.
    const int watcher = inotify_init1(IN_NONBLOCK);
    QVERIFY(watcher >= 0);
    // The guard closes the descriptor on every way out of the test, including a failed QVERIFY
    // that returns.
    const auto closeWatcher = qScopeGuard([watcher] { ::close(watcher); });
    // The watch is added after the fixture wrote the file, so only the opens made by start-up are
    // counted.
    QVERIFY(inotify_add_watch(watcher, QFile::encodeName(folder.configPath()).constData(), IN_OPEN) >= 0);

    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    form_load(form);

    int opens = 0;
    // Aligned so that casting the buffer to inotify_event is valid.
    alignas(inotify_event) char buffer[4096];
    // One read may return several events. The loop stops when read gives 0 or -1, which is EAGAIN
    // once the queue is drained.
    for (ssize_t size; (size = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + size;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            opens += (event->mask & IN_OPEN) ? 1 : 0;
            // Events differ in length: a fixed header plus len bytes of name. For a watch on a
            // single file, len is 0, so each step is just the header size.
            at += sizeof(inotify_event) + event->len;
        }
    }
    // Seven keys are read, but the file is opened exactly once.
    QCOMPARE(opens, 1);
    QCOMPARE(form.cf_path->text(), QString("/tmp"));
    QCOMPARE(form.neuer_ordner->text(), QString("Klein"));
#else
    QSKIP("counts opens with inotify");
#endif
}

void TestStartUp::languageTexts()
{
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    Form1 &form = *loaded.form;
    // The fixture's language gives each key the text "text of" followed by the key's name. Each
    // caption and LanguageTexts member is checked against that.
    const LanguageTexts &texts = form.languageTexts();

    const QList<QPair<QString, QString>> captions = {
        {form.Optionen01->text(), "NEUE_BILDBREITE"},  {form.Optionen02->text(), "SELBER_ORDNER"},
        {form.Optionen03->text(), "NEUER_ORDNER"},     {form.ordner_name->text(), "ORDNER_NAME"},
        {form.bereits_kleinere->text(), "BEREITS_KLEINERE"},
        {form.custom_folder->text(), "CHOOSE_CUSTOM_DIRECTORY"}, {form.existing_folder->text(), "CUSTOM_DIRECTORY"},
        {texts.BEARBEITE, "BEARBEITE"},        {texts.FILES_READY, "FILES_READY"},
        {texts.FEHLER_BEIM_UMWANDELN, "FEHLER_BEIM_UMWANDELN"},
        {texts.NO_PICTURES_SELECTED, "NO_PICTURES_SELECTED"}, {texts.KEIN_ORDNER, "KEIN_ORDNER"},
        {texts.SETTINGS_NOT_SAVED, "SETTINGS_NOT_SAVED"}, {texts.BATCH_STOPPED, "BATCH_STOPPED"},
    };
    for (const auto &[shown, key] : captions)
        QCOMPARE(shown, "text of " + key);
    // Texts that no language key replaces keep their design text.
    QCOMPARE(form.breiten_einheit->text(), QString("px"));
    QCOMPARE(form.info->text(), QString("Info"));
}

void TestStartUp::missingLanguageKeys()
{
    AppFolderFixture folder;
    folder.writeConfig({"language=Teil"});
    // The lookahead drops only lines that begin with one of the two names. A line for NEUER_ORDNER
    // is kept, since "NEUER" differs from "NEUE_B" at its fifth letter.
    QStringList vals = completeLanguage().filter(QRegularExpression("^(?!NEUE_BILDBREITE|SELBER_ORDNER)"));
    // SELBER_ORDNER is present but empty. It must give the same empty caption as the key that is
    // missing entirely.
    vals << "SELBER_ORDNER=";
    folder.writeLanguage("Teil", vals);
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    form_load(form);

    QCOMPARE(form.Optionen01->text(), QString()); // never the design text "Neue Bildbreite:"
    QCOMPARE(form.Optionen02->text(), QString());
    QCOMPARE(form.Optionen03->text(), QString("text of NEUER_ORDNER"));
    QCOMPARE(form.existing_folder->text(), QString("text of CUSTOM_DIRECTORY"));
}

void TestStartUp::noLanguageFile()
{
    AppFolderFixture folder;
    folder.writeConfig({"language=Leer"});
    folder.writeLanguage("Leer", {});
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    LanguageTexts leftOver;
    leftOver.KEIN_ORDNER = "left over";
    // Texts set before start-up. If start-up only merged new keys in, "left over" would survive;
    // the check below shows it is replaced.
    form.setLanguageTexts(leftOver);
    form_load(form);

    for (QLabel *label : {static_cast<QLabel *>(form.Optionen01), static_cast<QLabel *>(form.Optionen02),
                          static_cast<QLabel *>(form.Optionen03), static_cast<QLabel *>(form.ordner_name),
                          static_cast<QLabel *>(form.bereits_kleinere), static_cast<QLabel *>(form.existing_folder)})
        QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
    QCOMPARE(form.custom_folder->text(), QString());
    QCOMPARE(form.languageTexts().KEIN_ORDNER, QString());
    QCOMPARE(form.languageTexts().BEARBEITE, QString());
}

void TestStartUp::buttonPictures()
{
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    for (PictureButton *button : loaded.form->findChildren<PictureButton *>()) {
        QVERIFY2(!button->normalPicture().isNull(), qPrintable(button->objectName()));
        // The normal pictures of the fixture are white, the second ones black.
        QVERIFY(button->normalPicture().toImage().pixelColor(5, 5).lightness() > 200);
        QVERIFY(button->secondPicture().toImage().pixelColor(5, 5).lightness() < 50);
        QVERIFY(button->text().isEmpty());
    }
    // The count makes sure the loop above did not pass simply because buttons were missing.
    QCOMPARE(loaded.form->findChildren<PictureButton *>().size(), 7);
}

void TestStartUp::missingPicture_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("loeschenLoaded");
    // If the first picture is missing, even loeschen gets none. In the later rows, loeschen is
    // loaded, so loading goes in order and stops at the first missing file.
    QTest::newRow("first of all") << "loeschen01.jpg" << false;
    QTest::newRow("second of Command4") << "aktualisieren02.jpg" << true;
    // Even with only its second picture missing, the settings button has no normal picture: a
    // button gets its pictures only once both were read.
    QTest::newRow("second of settings") << "speichern02.jpg" << true;
}

void TestStartUp::missingPicture()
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
        // The message gives the full path of the picture that was not found.
        QVERIFY2(error.message().contains(folder.languageFolder("Deutsch") + '/' + missing), qPrintable(error.message()));
    }
    QTEST(!form.loeschen->normalPicture().isNull(), "loeschenLoaded");
    QVERIFY(form.settings->normalPicture().isNull());
}

void TestStartUp::unreadablePicture()
{
    AppFolderFixture folder;
    folder.writeConfig({"language=Deutsch"});
    folder.writeLanguage("Deutsch", completeLanguage());
    // The file exists but is not an image. It ends start-up with the same error as a missing file.
    AppFolderFixture::writeFile(folder.languageFolder("Deutsch") + "/hilfe01.jpg", "no picture at all");
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    QVERIFY_THROWS_EXCEPTION(StartUpError, form_load(form));
}

void TestStartUp::failedStartShowsMessageAndExits()
{
    AppFolderFixture folder;
    folder.writeConfig({"language=Deutsch"});
    folder.writeLanguage("Deutsch", completeLanguage(), {"umwandeln02.jpg"});
    QList<dialogs::Message> messages;
    bool windowShown = false;
    dialogs::setMessageHandler([&](const dialogs::Message &message) {
        messages.append(message);
        // Visibility is checked at the moment the message is given, so a window shown before the
        // message would be caught.
        for (QWidget *window : QApplication::topLevelWidgets())
            windowShown = windowShown || window->isVisible();
    });

    StderrCapture stderrCapture;
    const int status = runSkalvo(fakeBarFactory(std::make_shared<FakeBar>()));
    // Released before the checks, so errorOutput holds only what the run wrote.
    const QString errorOutput = stderrCapture.release();

    QVERIFY(status != 0);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().title, ApplicationTitle);
    QVERIFY2(messages.first().text.contains("umwandeln02.jpg"), qPrintable(messages.first().text));
    // Standard error receives the same text as the message box, apart from surrounding whitespace
    // such as a final newline.
    QCOMPARE(errorOutput.trimmed(), messages.first().text);
    QVERIFY(!windowShown);
}

void TestStartUp::missingBarControlEndsStart()
{
    AppFolderFixture folder;
    folder.writeConfig({"language=Deutsch"});
    folder.writeLanguage("Deutsch", completeLanguage());
    QList<dialogs::Message> messages;
    dialogs::setMessageHandler([&](const dialogs::Message &message) { messages.append(message); });
    // A factory that returns no control and only a reason, as when the bar control cannot be
    // created.
    const BarFactory missingBar = [](QWidget *, const QRect &) {
        return HostedBar{nullptr, nullptr, "the class is not registered"};
    };

    StderrCapture stderrCapture;
    const int status = runSkalvo(missingBar);
    // The text is not needed here; releasing restores stderr before the checks.
    stderrCapture.release();

    QVERIFY(status != 0);
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().text.contains("qbProgressBar.qbProgress"));
    QVERIFY(messages.first().text.contains("the class is not registered"));
}

void TestStartUp::failureWhileRunningIsNoFailedStart()
{
    AppFolderFixture folder;
    folder.writeConfig({"language=Deutsch"});
    folder.writeLanguage("Deutsch", completeLanguage());
    QList<dialogs::Message> messages;
    dialogs::setMessageHandler([&](const dialogs::Message &message) { messages.append(message); });
    bool runningWhenThrown = false;
    // A zero-delay timer fires only once an event loop runs. The check inside shows that by then
    // the main window was already visible.
    QTimer::singleShot(0, [&] {
        for (QWidget *window : QApplication::topLevelWidgets())
            runningWhenThrown = runningWhenThrown || (qobject_cast<Form1 *>(window) && window->isVisible());
        throw std::runtime_error("failed while running");
    });

    StderrCapture stderrCapture;
    // The exception leaves runSkalvo with its own type. No start-up message is shown and no
    // "cannot start" reaches stderr, so a failure after the window is shown does not count as a
    // failed start.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runSkalvo(fakeBarFactory(std::make_shared<FakeBar>())));
    const QString errorOutput = stderrCapture.release();

    QVERIFY(runningWhenThrown);
    QVERIFY(messages.isEmpty());
    QVERIFY2(!errorOutput.contains("cannot start"), qPrintable(errorOutput));
}

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
