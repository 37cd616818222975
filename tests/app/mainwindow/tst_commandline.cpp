// The command line: a folder or picture to open, --help and --version, and
// what a path that does not exist does.

#include "AppFolderFixture.h"
#include "CommandLine.h"
#include "Dialogs.h"
#include "PictureBrowser.h"
#include "define_global_vars.h"

#include <QApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QTest>

#include <functional>

// Registering the enum as a metatype lets QTest use CommandLine::Action as a data column and in
// QFETCH.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsTheCommandLine_data();
    void readsTheCommandLine();
    void folderIsShownInTheLists_data();
    void folderIsShownInTheLists();
    void missingPathEndsWithStatus2AndAMessage();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void withoutDisplayEndsWithStatus2AndAMessage_data();
    void withoutDisplayEndsWithStatus2AndAMessage();
    void displayIsNamedByEnvironmentOrPlatform_data();
    void displayIsNamedByEnvironmentOrPlatform();

private:
    QString place(const QString &name) const { return m_pictures.path() + '/' + name; }

    // The temporary folder lives as long as the test object, so the _data functions can build
    // paths in it before init runs. init writes the same pictures again before every row.
    QTemporaryDir m_pictures;
    QString m_startFolder;
    QList<dialogs::Message> m_messages;
};

// runSkalvo may change the current directory, so it is saved here and restored in cleanup. The
// message handler records messages instead of showing dialogs.
void TestCommandLine::init()
{
    QVERIFY(m_pictures.isValid());
    QVERIFY(QDir(m_pictures.path()).mkpath("Urlaub 2026"));
    QVERIFY(QDir(m_pictures.path()).mkpath("convert"));
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::green);
    for (const char *name : {"Urlaub 2026/a.jpg", "Urlaub 2026/b.jpg", "Urlaub 2026/c.jpg"})
        QVERIFY(picture.save(place(QString::fromLatin1(name)), "JPG"));
    // A file that is not a picture sits next to the pictures, for the row where such a file is
    // given on the command line.
    AppFolderFixture::writeFile(place("Urlaub 2026/notes.txt"), "no picture");
    m_startFolder = QDir::currentPath();
    m_messages.clear();
    dialogs::setMessageHandler([this](const dialogs::Message &message) { m_messages.append(message); });
}

void TestCommandLine::cleanup()
{
    dialogs::setMessageHandler({});
    QDir::setCurrent(m_startFolder);
}

void TestCommandLine::readsTheCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("messagePart");

    using A = CommandLine::Action;
    const QString folder = m_pictures.path() + "/Urlaub 2026";
    QTest::newRow("nothing") << QStringList{} << A::Run << "" << "" << "";
    QTest::newRow("folder") << QStringList{folder} << A::Run << folder << "" << "";
    // A trailing slash is dropped from the folder that is returned.
    QTest::newRow("folder with slash") << QStringList{folder + "/"} << A::Run << folder << "" << "";
    // A picture path is split into its folder and its bare file name.
    QTest::newRow("picture") << QStringList{folder + "/b.jpg"} << A::Run << folder << "b.jpg" << "";
    QTest::newRow("path after --") << QStringList{"--", folder} << A::Run << folder << "" << "";
    // The convert command is "convert" alone; a folder of that name is opened as a path.
    QTest::newRow("folder named convert") << QStringList{m_pictures.path() + "/convert"} << A::Run
                                          << m_pictures.path() + "/convert" << "" << "";
    // A path that does not exist is a failure, and the message quotes the path.
    QTest::newRow("missing") << QStringList{folder + "/gone"} << A::Fail << "" << "" << folder + "/gone";
    QTest::newRow("two paths") << QStringList{folder, folder} << A::Fail << "" << "" << "one folder or picture";
    QTest::newRow("unknown option") << QStringList{"--fast"} << A::Fail << "" << "" << "--fast";
    QTest::newRow("help") << QStringList{"--help"} << A::Help << "" << "" << "Usage: skalvo [FOLDER | PICTURE]";
    QTest::newRow("-h") << QStringList{"-h"} << A::Help << "" << "" << "Usage: skalvo";
    // --help wins even when an unknown option and a missing path come before it.
    QTest::newRow("help wins") << QStringList{"--fast", folder + "/gone", "--help"} << A::Help << "" << "" << "Usage";
    QTest::newRow("version") << QStringList{"--version"} << A::Version << "" << "" << "Skalvo " SKALVO_VERSION;
    QTest::newRow("one dash") << QStringList{"-fast"} << A::Fail << "" << "" << "\"-fast\"";
    // After "--", even "--help" is taken as a path, and it fails as a path that does not exist.
    QTest::newRow("--help after -- is a path") << QStringList{"--", "--help"} << A::Fail << "" << ""
                                               << "Skalvo cannot open \"--help\"";
}

void TestCommandLine::readsTheCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, folder);
    QFETCH(QString, picture);
    QFETCH(QString, messagePart);

    // The program name goes first, as it would in argv.
    const CommandLine line = readCommandLine(QStringList{"skalvo"} + args);

    QCOMPARE(line.action, action);
    QCOMPARE(line.folder, folder);
    QCOMPARE(line.picture, picture);
    QVERIFY2(line.message.contains(messagePart), qPrintable(line.message));
    // asksOnlyForText has to be true for Help and Version and false for every other row.
    // asksToConvert is false in every row, including the folder named convert.
    QCOMPARE(asksOnlyForText(QStringList{"skalvo"} + args), action == CommandLine::Action::Help
                                                                 || action == CommandLine::Action::Version);
    QVERIFY(!asksToConvert(QStringList{"skalvo"} + args));
}

void TestCommandLine::folderIsShownInTheLists_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("folder") << "Urlaub 2026" << QStringList{};
    QTest::newRow("picture") << "Urlaub 2026/b.jpg" << QStringList{"b.jpg"};
    QTest::newRow("file the list does not show") << "Urlaub 2026/notes.txt" << QStringList{};
}

void TestCommandLine::folderIsShownInTheLists()
{
    QFETCH(QString, given);
    QFETCH(QStringList, selected);
    AppFolderFixture folder;
    folder.writeConfig({"new_picture_width=500", "language=Deutsch"});
    folder.writeLanguage("Deutsch", completeLanguage());
    const QString expectedFolder = QDir::cleanPath(place("Urlaub 2026"));

    QString dirPath, filePath;
    QStringList selectedNames;
    bool windowShown = false;
    // The lists are looked at once the window is shown, and the event loop is left.
    std::function<void()> look;
    // look checks the window only once a visible Form1 exists. Until then it queues itself again
    // with a zero timer, which is why the std::function is declared first so the lambda can
    // capture itself by reference.
    look = [&] {
        Form1 *form = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets())
            form = form ? form : qobject_cast<Form1 *>(window);
        if (!form || !form->isVisible()) {
            QTimer::singleShot(0, qApp, look);
            return;
        }
        {
            windowShown = true;
            dirPath = form->Dir1->path();
            filePath = form->File1->path();
            for (int i = 0; i < form->File1->ListCount(); ++i) {
                if (form->File1->Selected(i))
                    selectedNames << form->File1->List(i);
            }
        }
        // Leaving the event loop lets runSkalvo return; the test then expects a status of 0.
        QApplication::exit(0);
    };
    // The timer is queued before runSkalvo starts, so it fires once runSkalvo's event loop is
    // running.
    QTimer::singleShot(0, qApp, look);

    const int status = runSkalvo(readCommandLine({"skalvo", place(given)}), fakeBarFactory(std::make_shared<FakeBar>()));

    QCOMPARE(status, 0);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(windowShown);
    // Both sides go through cleanPath, so a trailing slash or a doubled separator does not break
    // the comparison.
    QCOMPARE(QDir::cleanPath(dirPath), expectedFolder);
    QCOMPARE(QDir::cleanPath(filePath), expectedFolder);
    QCOMPARE(selectedNames, selected);
}

void TestCommandLine::missingPathEndsWithStatus2AndAMessage()
{
    AppFolderFixture folder;
    folder.writeConfig({"language=Deutsch"});
    folder.writeLanguage("Deutsch", completeLanguage());
    bool windowCreated = false;
    dialogs::setMessageHandler([&](const dialogs::Message &message) {
        m_messages.append(message);
        // Any top-level widget counts here, visible or not, so the check shows that the window was
        // not even created before the message.
        windowCreated = windowCreated || !QApplication::topLevelWidgets().isEmpty();
    });
    const QString missing = place("Urlaub 2026/gone.jpg");

    const int status = runSkalvo(readCommandLine({"skalvo", missing}), fakeBarFactory(std::make_shared<FakeBar>()));

    QCOMPARE(status, 2);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().title, ApplicationTitle);
    QVERIFY2(m_messages.first().text.contains(missing), qPrintable(m_messages.first().text));
    QVERIFY(!windowCreated);
    QCOMPARE(QDir::currentPath(), m_startFolder);
}

void TestCommandLine::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("help") << "--help" << "Usage: skalvo [FOLDER | PICTURE]";
    QTest::newRow("version") << "--version" << "Skalvo " SKALVO_VERSION;
}

void TestCommandLine::helpAndVersionNeedNoDisplay()
{
    // The real program, with neither a display nor a platform named.
    QFETCH(QString, option);
    QFETCH(QString, firstLine);
    // SKALVO_APP_DIR names the folder of the built program; without an executable there the test
    // is skipped rather than failed.
    const QString program = qEnvironmentVariable("SKALVO_APP_DIR") + "/skalvo";
    if (!QFileInfo(program).isExecutable())
        QSKIP("the program is not built");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing these three variables leaves the program with no display and no platform named, yet
    // --help and --version must still print, exit with status 0 and write nothing to standard
    // error.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(program, {option});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // Only the first line of standard output is compared.
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()).section('\n', 0, 0), firstLine);
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

void TestCommandLine::withoutDisplayEndsWithStatus2AndAMessage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("messagePart"); // on standard error
    const QString folder = m_pictures.path() + "/Urlaub 2026";
    QTest::newRow("missing folder") << QStringList{folder + "/gone"} << "\"" + folder + "/gone\": there is no such file";
    QTest::newRow("unknown option") << QStringList{"--fast"} << "\"--fast\"";
    // A folder that exists and an empty command line both parse without error, so the failure here
    // comes from the missing display alone.
    QTest::newRow("existing folder") << QStringList{folder} << "no display";
    QTest::newRow("nothing") << QStringList{} << "no display";
}

void TestCommandLine::withoutDisplayEndsWithStatus2AndAMessage()
{
    // The real program, with neither a display nor a platform named: it must not abort.
    QFETCH(QStringList, args);
    QFETCH(QString, messagePart);
    const QString program = qEnvironmentVariable("SKALVO_APP_DIR") + "/skalvo";
    if (!QFileInfo(program).isExecutable())
        QSKIP("the program is not built");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(program, args);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // A bad command line and a missing display end with the same failure status.
    QCOMPARE(process.exitCode(), CommandLineFailureStatus);
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(error.contains(messagePart), qPrintable(error));
    // Standard error has to hold exactly one line, ending with a newline.
    QVERIFY2(error.endsWith('\n') && error.count('\n') == 1, qPrintable(error));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

void TestCommandLine::displayIsNamedByEnvironmentOrPlatform_data()
{
    QTest::addColumn<QString>("variable"); // the one variable set; empty: none
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("display");
    QTest::newRow("nothing") << "" << QStringList{} << false;
    QTest::newRow("X display") << "DISPLAY" << QStringList{} << true;
    QTest::newRow("Wayland display") << "WAYLAND_DISPLAY" << QStringList{} << true;
    QTest::newRow("platform chosen") << "QT_QPA_PLATFORM" << QStringList{} << true;
    QTest::newRow("platform option") << "" << QStringList{"-platform", "offscreen"} << true;
}

void TestCommandLine::displayIsNamedByEnvironmentOrPlatform()
{
    QFETCH(QString, variable);
    QFETCH(QStringList, args);
    // All three variables are saved and then cleared, so the environment the tests run in cannot
    // decide the result.
    const QList<QByteArray> names = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    QList<std::pair<QByteArray, QByteArray>> saved;
    for (const QByteArray &name : names) {
        // qgetenv gives a null QByteArray for an unset variable, which lets restore tell "unset"
        // apart from "set to empty".
        saved.append({name, qgetenv(name.constData())});
        qunsetenv(name.constData());
    }
    // The scope guard puts the variables back even when QTEST fails and the function returns
    // early.
    const auto restore = qScopeGuard([&saved] {
        for (const auto &[name, value] : saved) {
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
    });
    if (!variable.isEmpty())
        qputenv(variable.toLatin1().constData(), "somewhere");

    QTEST(hasDisplay(QStringList{"skalvo"} + args), "display");
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
