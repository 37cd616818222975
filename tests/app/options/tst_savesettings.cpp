/*
 * Checks what the save button does with the settings file: which keys a save writes over an
 * earlier file and which it leaves, how a first save creates the file, and how a failed save is
 * reported. init points the application folder at a fresh temporary folder and routes dialog
 * messages into m_messages, and cleanup undoes both, so each test starts with no settings file and
 * no handler left from the last one. toSave builds the Settings from RunOptions, and
 * settings_Click is the button's path: it saves and, on failure, reports one message with the file
 * path. Two Unix tests use inotify and POSIX modes to check that a save renames one temporary file
 * into place and keeps a read-only file's mode.
 */
#include "Dialogs.h"
#include "TestFiles.h"
#include "FileContents.h"
#include "FileSizeLimit.h"
#include "LanguageINI.h"
#include "RunOptions.h"
#include "SaveSettings.h"
#include "Settings.h"
#include "define_global_vars.h"
#include "inimod.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QWidget>

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#endif

using batch::OutputChoice;
using batch::RunOptions;
using batch::Toggle;

// Registers RunOptions as a metatype so data rows can hold it as a column value.
Q_DECLARE_METATYPE(RunOptions)

namespace {

using KeyValues = QList<std::pair<QString, QString>>;

// Writes the keys in the order given, so comparisons also check key order.
QByteArray settingsFile(const KeyValues &values)
{
    QByteArray contents = "[Allgemein]\n";
    for (const auto &[key, value] : values)
        contents += key.toUtf8() + '=' + value.toUtf8() + '\n';
    return contents;
}


// A file from an earlier run whose every value differs from what a save writes,
// so that each key shows whether it was written.
const KeyValues earlierSettings = {
    {"new_picture_width", "old width"},
    {"same_directory", "TRUE"},
    {"new_directory_name", "old name"},
    {"override_smaller_pictures", "TRUE"},
    {"cfyn", "FALSE"},
    {"custom_folder", "/old"},
    {"language", "de"},
};

// Sets a subfolder name and custom folder that a same-folder save is expected to leave out of the
// file.
RunOptions sameFolderChosen()
{
    RunOptions options;
    options.choose(OutputChoice::SameFolder);
    options.subfolderName = "unused name";
    options.customFolder = "/unused";
    return options;
}

// What the save button saves: the options with the width as typed.
Settings toSave(const RunOptions &options, const QString &width = "640")
{
    return batch::settingsToSave(options, width);
}

// Three ways to make a save fail; DiskFull uses a file size limit and exists only on Unix.
enum class Failure { ApplicationFolderIsAFile, SettingsFileIsAFolder, DiskFull };

} // namespace

Q_DECLARE_METATYPE(Failure)

class TestSaveSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void savesTheKeysOfTheChosenOptions_data();
    void savesTheKeysOfTheChosenOptions();
    void firstSaveCreatesTheFile();
    void failedSaveIsReported_data();
    void failedSaveIsReported();
    void reportUsesTheLanguageText();
    void saveRewritesTheFileOnce();
    void readOnlyFileStaysReadOnly();

private:
    // Replaced in init, which destroys the previous QTemporaryDir and with it that test's folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Every message the dialogs code would have shown, in order, in place of a real dialog.
    QList<dialogs::Message> m_messages;
};

void TestSaveSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    setApplicationFolder(m_dir->path());
    // No per-user folder can be made, so a settings file that cannot be
    // written beside the program fails the save (tests/settings/tst_inimod
    // covers the per-user file).
    QVERIFY(writeFile(m_dir->filePath("config-home"), "a file, not a folder"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath("config-home")));
    m_messages.clear();
    // The lambda captures this; cleanup clears the handler again.
    dialogs::setMessageHandler([this](const dialogs::Message &message) { m_messages.append(message); });
}

void TestSaveSettings::cleanup()
{
    dialogs::setMessageHandler({});
    // Resets the application folder before m_dir is replaced, so no later save aims at a removed
    // folder.
    setApplicationFolder(QString());
}

void TestSaveSettings::savesTheKeysOfTheChosenOptions_data()
{
    QTest::addColumn<RunOptions>("options");
    QTest::addColumn<QString>("width");
    QTest::addColumn<KeyValues>("expected");

    // Same folder: width, same_directory, override_smaller_pictures and cfyn are written;
    // new_directory_name, custom_folder and language keep the earlier values.
    QTest::newRow("same folder") << sameFolderChosen() << "640"
                                 << KeyValues{{"new_picture_width", "640"},
                                              {"same_directory", "true"},
                                              {"new_directory_name", "old name"},
                                              {"override_smaller_pictures", "false"},
                                              {"cfyn", "false"},
                                              {"custom_folder", "/old"},
                                              {"language", "de"}};

    RunOptions subfolder;
    subfolder.choose(OutputChoice::NewSubfolder);
    subfolder.setSkipSmaller(true);
    // The typed width is saved as text, unchecked, so "abc" is written as is; the empty subfolder
    // name is written as an empty value.
    QTest::newRow("new subfolder with empty name") << subfolder << "abc"
                                                   << KeyValues{{"new_picture_width", "abc"},
                                                                {"same_directory", "false"},
                                                                {"new_directory_name", ""},
                                                                {"override_smaller_pictures", "true"},
                                                                {"cfyn", "false"},
                                                                {"custom_folder", "/old"},
                                                                {"language", "de"}};

    // Start-up leaves cf_no visible under cf_yes; the yes picture counts.
    RunOptions custom;
    // Fields are set directly, not through choose, to build the state start-up leaves, with the
    // custom folder chosen and cf_no still shown.
    custom.output = OutputChoice::CustomFolder;
    custom.customFolderNoShown = true;
    custom.subfolderName = "unused name";
    custom.skipSmaller = true;
    custom.customFolder = "/home/anna/Bilder klein";
    // The empty width is still written; same_directory and new_directory_name keep their earlier
    // values because a custom-folder save leaves them out.
    QTest::newRow("custom folder") << custom << ""
                                   << KeyValues{{"new_picture_width", ""},
                                                {"same_directory", "TRUE"},
                                                {"new_directory_name", "old name"},
                                                {"override_smaller_pictures", "true"},
                                                {"cfyn", "true"},
                                                {"custom_folder", "/home/anna/Bilder klein"},
                                                {"language", "de"}};

    // The window as created: both same-folder pictures visible, both custom
    // folder pictures hidden.
    QTest::newRow("options as created") << RunOptions::asCreated() << "500"
                                        << KeyValues{{"new_picture_width", "500"},
                                                     {"same_directory", "true"},
                                                     {"new_directory_name", "old name"},
                                                     {"override_smaller_pictures", "false"},
                                                     {"cfyn", "FALSE"},
                                                     {"custom_folder", "/old"},
                                                     {"language", "de"}};

    // Held down, the skip toggle shows only its pressed picture.
    RunOptions noSkipPicture = sameFolderChosen();
    // The pressed skip toggle leaves override_smaller_pictures out, so its earlier TRUE stays.
    noSkipPicture.press(Toggle::SkipSmaller);
    QTest::newRow("no skip picture visible") << noSkipPicture << "640"
                                             << KeyValues{{"new_picture_width", "640"},
                                                          {"same_directory", "true"},
                                                          {"new_directory_name", "old name"},
                                                          {"override_smaller_pictures", "TRUE"},
                                                          {"cfyn", "false"},
                                                          {"custom_folder", "/old"},
                                                          {"language", "de"}};
}

void TestSaveSettings::savesTheKeysOfTheChosenOptions()
{
    QFETCH(RunOptions, options);
    QFETCH(QString, width);
    QFETCH(KeyValues, expected);
    // The earlier file exists before the save, so any key the save leaves out keeps its old value
    // and place.
    QVERIFY(writeFile(settingsFilePath(), settingsFile(earlierSettings)));

    // No parent window; no message is expected here anyway.
    settings_Click(toSave(options, width), LanguageTexts{}, nullptr);

    // language, which no row writes, stays in place, as do the other keys that row leaves out.
    QCOMPARE(contentsOf(settingsFilePath()), settingsFile(expected));
    QVERIFY(m_messages.isEmpty());
}

void TestSaveSettings::firstSaveCreatesTheFile()
{
    RunOptions custom;
    // Pressed and then chosen, as a press and release on the custom-folder cell.
    custom.press(Toggle::CustomFolder);
    custom.choose(OutputChoice::CustomFolder);
    custom.customFolder = " /media/with blanks ";

    // No earlier file: the save creates it with only the keys these options decide.
    QVERIFY(toSave(custom, "800").save());

    // A value with leading or trailing blanks is written in double quotes.
    QCOMPARE(contentsOf(settingsFilePath()), QByteArray("[Allgemein]\n"
                                                        "new_picture_width=800\n"
                                                        "override_smaller_pictures=false\n"
                                                        "cfyn=true\n"
                                                        "custom_folder=\" /media/with blanks \"\n"));
    // Reading it back gives the value without the quotes and with its blanks.
    QCOMPARE(readSettings().value("Allgemein", "custom_folder"), custom.customFolder);
    // language was never written; the test expects it to read as an empty string.
    QCOMPARE(readSettings().value("Allgemein", "language"), QString());
}

void TestSaveSettings::failedSaveIsReported_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::newRow("application folder is a file") << Failure::ApplicationFolderIsAFile;
    QTest::newRow("settings file is a folder") << Failure::SettingsFileIsAFolder;
#ifdef Q_OS_UNIX
    QTest::newRow("disk full") << Failure::DiskFull;
#endif
}

void TestSaveSettings::failedSaveIsReported()
{
    QFETCH(Failure, failure);
    // Large enough that no rewrite of it fits under the size limit below.
    const QByteArray before = settingsFile(earlierSettings) + ';' + QByteArray(8000, '-') + '\n';
    switch (failure) {
    case Failure::ApplicationFolderIsAFile:
        // The application folder path names a regular file, so no settings file can be made under
        // it.
        QVERIFY(writeFile(m_dir->filePath("Skalvo"), "not a folder"));
        setApplicationFolder(m_dir->filePath("Skalvo"));
        break;
    case Failure::SettingsFileIsAFolder:
        // A folder named config.ini stands where the settings file would go.
        QVERIFY(QDir(m_dir->path()).mkdir("config.ini"));
        break;
    case Failure::DiskFull:
        // The file exists with before's contents, and the limit below keeps any rewrite of it from
        // fitting.
        QVERIFY(writeFile(settingsFilePath(), before));
        break;
    }
    QWidget window;

    bool saved = true;
    {
#ifdef Q_OS_UNIX
        std::optional<FileSizeLimit> limit;
        if (failure == Failure::DiskFull) {
            // The limit lives in this block and ends at its closing brace, so the checks below
            // read without it.
            limit.emplace(4096);
            if (!limit->isActive())
                QSKIP("cannot limit the file size here");
        }
#endif
        // save() is called directly for its result, then settings_Click for its message; exactly
        // one message is expected, so save() on its own reports nothing.
        saved = toSave(sameFolderChosen()).save();
        settings_Click(toSave(sameFolderChosen()), LanguageTexts{}, &window);
    }

    QVERIFY(!saved);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].title, ApplicationTitle);
    QCOMPARE(m_messages[0].parent, &window);
    // With empty LanguageTexts this German text is used, then a newline and the file path with
    // native separators.
    QCOMPARE(m_messages[0].text, "Die Einstellungen konnten nicht gespeichert werden.\n"
                                     + QDir::toNativeSeparators(settingsFilePath()));
    // The test expects the failed rewrite to leave the earlier file byte for byte as it was.
    if (failure == Failure::DiskFull)
        QCOMPARE(contentsOf(settingsFilePath()), before);
}

void TestSaveSettings::reportUsesTheLanguageText()
{
    // The text as start-up read it; the language file, changed since, is not read again.
    LanguageTexts texts;
    texts.CurrentLanguage = "en";
    texts.SETTINGS_NOT_SAVED = "The settings could not be saved.";
    QVERIFY(writeFile(m_dir->filePath("lang/en/vals.ini"), "[Language]\nSETTINGS_NOT_SAVED=Changed while running.\n"));
    // A folder where config.ini belongs makes the save fail.
    QVERIFY(QDir(m_dir->path()).mkdir("config.ini"));

    settings_Click(toSave(sameFolderChosen()), texts, nullptr);

    QCOMPARE(m_messages.size(), 1);
    // The text comes from texts as passed, not from the language file written above.
    QCOMPARE(m_messages[0].text, "The settings could not be saved.\n"
                                     + QDir::toNativeSeparators(settingsFilePath()));
}

void TestSaveSettings::saveRewritesTheFileOnce()
{
#ifdef Q_OS_LINUX
    // A settings file of hundreds of MB costs one rewrite per save, not one
    // per key: the file is renamed into place once.
    QVERIFY(writeFile(settingsFilePath(), settingsFile(earlierSettings)));
    // Non-blocking, so the read loop below stops when the queued events are used up instead of
    // waiting.
    const int watcher = inotify_init1(IN_NONBLOCK);
    QVERIFY(watcher >= 0);
    // Closes the descriptor on every way out of the block, including an early return from a failed
    // QVERIFY.
    const auto closeWatcher = qScopeGuard([watcher] { ::close(watcher); });
    // Watches the folder, since the settings file is replaced by a rename into it; events queue
    // from here on.
    QVERIFY(inotify_add_watch(watcher, QFile::encodeName(m_dir->path()).constData(), IN_MOVED_TO | IN_CREATE) >= 0);

    // Every key gets a value, so a per-key rewrite would show up as several renames.
    Settings custom;
    custom.new_picture_width = "640";
    custom.same_directory = false;
    custom.new_directory_name = "unused name";
    custom.override_smaller_pictures = false;
    custom.cfyn = true;
    custom.custom_folder = "/unused"; // all six keys are written
    QVERIFY(custom.save());

    int renamesOntoSettings = 0;
    int filesCreated = 0;
    // Aligned for inotify_event so the casts below read whole headers.
    alignas(inotify_event) char buffer[16 * 1024];
    // read returns -1 once the queue is empty, which ends the loop.
    for (ssize_t size; (size = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + size;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            // name is present only when len is non-zero and is null-padded, so QByteArray stops at
            // the first null.
            const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
            if ((event->mask & IN_MOVED_TO) && name == "config.ini")
                ++renamesOntoSettings;
            if (event->mask & IN_CREATE)
                ++filesCreated;
            // Each record is the fixed header plus len bytes of name, e.g. len 16 moves the cursor
            // 16 bytes past the header.
            at += sizeof(inotify_event) + event->len;
        }
    }
    QCOMPARE(renamesOntoSettings, 1);
    // One created file is expected: the temporary copy that is then renamed onto config.ini.
    QCOMPARE(filesCreated, 1); // the one temporary file
    QCOMPARE(readSettings().value("Allgemein", "custom_folder"), custom.custom_folder);
    QCOMPARE(readSettings().value("Allgemein", "new_directory_name"), custom.new_directory_name);
#else
    QSKIP("counts renames with inotify");
#endif
}

void TestSaveSettings::readOnlyFileStaysReadOnly()
{
#ifdef Q_OS_UNIX
    QVERIFY(writeFile(settingsFilePath(), settingsFile(earlierSettings)));
    // Mode 0444: read for owner, group and others, write for none.
    QVERIFY(QFile::setPermissions(settingsFilePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // The test goes on only where the file is still writable despite its mode, as for root;
    // elsewhere the save could not rewrite it.
    if (::access(QFile::encodeName(settingsFilePath()).constData(), W_OK) != 0)
        QSKIP("only root may write a read-only file");

    settings_Click(toSave(sameFolderChosen()), LanguageTexts{}, nullptr);

    QVERIFY(m_messages.isEmpty());
    // The save went through: the new width is in the file.
    QCOMPARE(readSettings().value("Allgemein", "new_picture_width"), QStringLiteral("640"));
    struct stat after;
    QVERIFY(::stat(QFile::encodeName(settingsFilePath()).constData(), &after) == 0);
    // 07777 keeps the permission and special bits and drops the file-type bits; the rewritten file
    // is expected to keep 0444.
    QCOMPARE(after.st_mode & 07777, mode_t(0444));
#else
    QSKIP("POSIX file modes");
#endif
}

QTEST_MAIN(TestSaveSettings)
#include "tst_savesettings.moc"
