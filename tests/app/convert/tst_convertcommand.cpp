/*
 * Tests convert::runConvertCommand, the command-line conversion, against a fake imaging component
 * whose ImagingLog records each call and its arguments, the metadata property sets and the
 * failures it is told to report. init gives each test a fresh log, a temporary picture folder and
 * an application folder with no saved settings; cleanup resets the component factory and the
 * application folder. run collects the exit status and the non-empty output and error lines. The
 * tests check the status (0 for success, 1 when a picture fails, 2 for a usage error), the summary
 * line "N converted, N failed, N skipped", the files written and the log. The last test starts the
 * real program as a separate process with no display.
 */
#include "ConvertCommand.h"
#include "FakeImaging.h"
#include "inimod.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

// What one run of the command printed and returned.
struct Run {
    // Stays -1 until run stores the command's return value.
    int status = -1;
    QStringList out; // lines
    QStringList err;
};

QStringList linesOf(const QString &text)
{
    // Skipping empty parts drops the piece after the final newline, so the last element is the
    // last line printed.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestConvertCommand : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void exitStatus_data();
    void exitStatus();
    void outputChoices_data();
    void outputChoices();
    void foldersAndPicturesInListOrder();
    void recursiveKeepsTheStructureAndTakesNoOutputs_data();
    void recursiveKeepsTheStructureAndTakesNoOutputs();
    void defaultsComeFromTheSettings();
    void stripOptionsSetTheComponentsProperty_data();
    void stripOptionsSetTheComponentsProperty();
    void runsWithoutADisplay();

private:
    Run run(const QStringList &args);
    // A 64 x 48 picture at folder/name (folders made as needed).
    void addPicture(const QString &name, int width = 64);
    QString path(const QString &name) const { return m_folder->filePath(name); }

    std::shared_ptr<ImagingLog> m_log;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QTemporaryDir> m_appFolder;
};

void TestConvertCommand::init()
{
    // A fresh log for each test, so call counts and property sets never carry over from an earlier
    // test.
    m_log = std::make_shared<ImagingLog>();
    useFakeImaging(m_log);
    m_folder = std::make_unique<QTemporaryDir>();
    // The settings of an application folder with none saved: nothing but what the options give.
    m_appFolder = std::make_unique<QTemporaryDir>();
    setApplicationFolder(m_appFolder->path());
}

void TestConvertCommand::cleanup()
{
    // Undoes what init set up, so later tests start without the fake component or this test's
    // application folder.
    batch::setComponentFactory({});
    setApplicationFolder(QString());
}

Run TestConvertCommand::run(const QStringList &args)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    Run result;
    result.status = convert::runConvertCommand(args, outStream, errStream, false);
    result.out = linesOf(out);
    result.err = linesOf(err);
    return result;
}

void TestConvertCommand::addPicture(const QString &name, int width)
{
    QVERIFY(QDir(m_folder->path()).mkpath(QFileInfo(name).path()));
    // The height is three quarters of the width with integer division: 64 gives 48 and 40 gives
    // 30.
    QImage image(width, width * 3 / 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // Always saved as BMP whatever the name's extension, so the file's header, not its name,
    // decides the format.
    QVERIFY(image.save(path(name), "BMP"));
}

void TestConvertCommand::exitStatus_data()
{
    QTest::addColumn<QStringList>("args"); // "<pics>" stands for the picture folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("lastOut"); // the summary, or empty
    QTest::addColumn<QString>("errPart");

    const QStringList beside{"--width", "32", "--beside"};
    // Only the three pictures directly in the folder are taken; other/ is not entered without
    // --recursive.
    QTest::newRow("all written") << beside + QStringList{"<pics>"} << 0 << "3 converted, 0 failed, 0 skipped" << "";
    // The second --width wins, so the width is 50 and small.bmp, 40 wide, is skipped.
    QTest::newRow("one skipped, none failed") << beside + QStringList{"--skip-smaller", "--width", "50", "<pics>"}
                                              << 0 << "2 converted, 0 failed, 1 skipped" << "";
    // After "--", refused.bmp is given as a fourth path; the fake component fails it with its
    // listed text.
    QTest::newRow("the component refuses one") << beside + QStringList{"<pics>", "--", "<pics>/refused.bmp"} << 1
                                               << "3 converted, 1 failed, 0 skipped" << "refused.bmp: It is refused.";
    // broken.jpg holds no picture, so only a.bmp of the two paths is converted.
    QTest::newRow("a picture that cannot be read") << beside + QStringList{"<pics>/broken.jpg", "<pics>/a.bmp"} << 1
                                                   << "1 converted, 1 failed, 0 skipped" << "broken.jpg";
    QTest::newRow("quiet") << beside + QStringList{"--quiet", "<pics>"} << 0 << "" << "";
    // Help exits with 0 and prints the usage text, whose last line describes exit status 2.
    QTest::newRow("help") << QStringList{"--help"} << 0 << "2 for a usage error." << "";
    QTest::newRow("unknown option") << QStringList{"--fast", "<pics>"} << 2 << "" << "Unknown option \"--fast\"";
    QTest::newRow("no path") << beside << 2 << "" << "at least one picture or folder";
    QTest::newRow("path that is not there") << beside + QStringList{"<pics>/gone"} << 2 << "" << "gone";
    QTest::newRow("two outputs") << QStringList{"--beside", "--into", "<pics>", "<pics>"} << 2 << "" << "only one of";
    QTest::newRow("both strip options") << QStringList{"--strip-location", "--strip-metadata", "<pics>"} << 2 << ""
                                        << "only one of";
    QTest::newRow("width 0") << QStringList{"--width", "0", "<pics>"} << 2 << "" << "\"0\"";
    QTest::newRow("width without value") << QStringList{"<pics>", "--width"} << 2 << "" << "needs a value";
    QTest::newRow("no width anywhere") << QStringList{"--beside", "<pics>"} << 2 << "" << "--width N";
    // The "--jobs=0" form, with the value after '=', is checked as well as the separate-value
    // form.
    QTest::newRow("jobs 0") << beside + QStringList{"--jobs=0", "<pics>"} << 2 << "" << "\"0\"";
}

void TestConvertCommand::exitStatus()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, lastOut);
    QFETCH(QString, errPart);
    addPicture("a.bmp");
    addPicture("b.bmp");
    addPicture("small.bmp", 40);
    QVERIFY(QDir().mkdir(path("other")));
    addPicture("other/refused.bmp");
    {
        QFile broken(path("other/broken.jpg"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("no picture");
    }
    // Maps a file name to the error text the fake component reports for it.
    m_log->failureTexts = {{"refused.bmp", "It is refused."}};
    // The longer placeholders are replaced first; replacing plain "<pics>" first would change them
    // into paths these two calls could no longer match.
    args.replaceInStrings("<pics>/refused.bmp", path("other/refused.bmp"));
    args.replaceInStrings("<pics>/broken.jpg", path("other/broken.jpg"));
    args.replaceInStrings("<pics>", m_folder->path());

    const Run result = run(args);

    QCOMPARE(result.status, status);
    // value() on an index of -1 returns an empty string, so when nothing is printed the expected
    // empty lastOut still compares.
    QCOMPARE(result.out.value(result.out.size() - 1), lastOut);
    if (errPart.isEmpty()) {
        QCOMPARE(result.err, QStringList{});
    } else {
        QVERIFY2(result.err.join('\n').contains(errPart), qPrintable(result.err.join('\n')));
    }
    // A usage error must come before any component is created and must print the usage line to the
    // error stream.
    if (status == 2) {
        QCOMPARE(m_log->created, 0);
        QVERIFY(result.err.contains("Usage: skalvo convert [OPTION...] PATH..."));
    }
    // One line for each picture that fails.
    if (status == 1)
        QCOMPARE(result.err.size(), 1);
}

void TestConvertCommand::outputChoices_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("written"); // below the picture folder
    // With --beside, the outputs get new names ending in _Resized.jpg; with a subfolder or another
    // folder they keep the source names.
    QTest::newRow("beside") << QStringList{"--beside"} << QStringList{"a_Resized.jpg", "Photo._Resized.jpg"};
    QTest::newRow("subfolder") << QStringList{"--subfolder", "klein"} << QStringList{"klein/a.bmp", "klein/Photo.JPEG"};
    QTest::newRow("into a folder") << QStringList{"--into=<pics>/out"} << QStringList{"out/a.bmp", "out/Photo.JPEG"};
    // a.bmp is 40 wide, under the width of 50, so --skip-smaller leaves only Photo.JPEG to write.
    QTest::newRow("skip smaller") << QStringList{"--beside", "--skip-smaller"} << QStringList{"Photo._Resized.jpg"};
}

void TestConvertCommand::outputChoices()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, written);
    addPicture("a.bmp", 40);
    addPicture("Photo.JPEG", 64); // a BMP under this name: the header decides
    QVERIFY(QDir().mkdir(path("out")));
    options.replaceInStrings("<pics>", m_folder->path());

    const Run result = run(QStringList{"--width", "50"} + options + QStringList{m_folder->path()});

    QCOMPARE(result.status, 0);
    for (const QString &name : written)
        QVERIFY2(QFile::exists(path(name)), qPrintable(name));
    // One component call for each output written.
    QCOMPARE(m_log->callCount(), int(written.size()));
    // 50 over the ratio 4:3 as a 32-bit float is 37.49..., not 37.5.
    QCOMPARE(m_log->argsFor("Photo.JPEG").value(3), QVariant(qint32(37)));
}

// A folder gives its pictures as the file list orders them; pictures given
// one by one follow in the order given.
void TestConvertCommand::foldersAndPicturesInListOrder()
{
    for (const char *name : {"b.jpg", "A.bmp", "c.gif", "z/d.bmp"})
        addPicture(QString::fromLatin1(name));
    QFile(path("notes.txt")).open(QIODevice::WriteOnly);

    // --dry-run prints the planned conversions but writes nothing, as the last two checks confirm.
    const Run result =
        run({"--width", "32", "--beside", "--dry-run", path("z/d.bmp"), m_folder->path(), path("b.jpg")});

    // b.jpg a second time would replace its own first output: a failure.
    QCOMPARE(result.status, 1);
    QStringList sources;
    // Every line but the final summary, each cut to the source file's name before " -> ".
    for (const QString &line : result.out.mid(0, result.out.size() - 1))
        sources << QFileInfo(line.section(" -> ", 0, 0)).fileName();
    // d.bmp, given first, comes first; then come the folder's pictures in list order, A.bmp before
    // b.jpg; z/d.bmp is not taken from the folder, and the repeated b.jpg fails and prints no
    // line.
    QCOMPARE(sources, (QStringList{"d.bmp", "A.bmp", "b.jpg", "c.gif"}));
    QCOMPARE(result.err.size(), 1);
    QVERIFY2(result.err.first().contains("made from \"" + path("b.jpg") + "\" in this run"), qPrintable(result.err.first()));
    // 64 x 48 scaled to width 32 gives 32 x 24; with --beside the output lies next to the source
    // in z/.
    QVERIFY(result.out.first().endsWith(" -> " + path("z/d_Resized.jpg") + " (64 x 48 -> 32 x 24)"));
    QCOMPARE(result.out.last(), QStringLiteral("4 converted, 1 failed, 0 skipped"));
    QCOMPARE(m_log->callCount(), 0);
    QCOMPARE(QDir(m_folder->path()).entryList({"*_Resized.jpg"}), QStringList{});
}

void TestConvertCommand::recursiveKeepsTheStructureAndTakesNoOutputs_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("subfolder") << QStringList{"--subfolder", "klein"}
                               << QStringList{"klein/a.bmp", "klein/x/b.bmp", "klein/x/y/c.bmp"};
    QTest::newRow("into a folder inside") << QStringList{"--into", "<pics>/out"}
                                          << QStringList{"out/a.bmp", "out/x/b.bmp", "out/x/y/c.bmp"};
    QTest::newRow("beside") << QStringList{"--beside"}
                            << QStringList{"a_Resized.jpg", "x/b_Resized.jpg", "x/y/c_Resized.jpg"};
}

void TestConvertCommand::recursiveKeepsTheStructureAndTakesNoOutputs()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, written);
    // out/ and klein/ each hold an earlier picture, so whichever of them is not the output folder
    // is converted like any other subfolder.
    for (const char *name : {"a.bmp", "x/b.bmp", "x/y/c.bmp", "out/earlier.bmp", "klein/earlier.bmp"})
        addPicture(QString::fromLatin1(name));
    // A file already named like a beside output; the last check confirms it is never passed to the
    // component.
    addPicture("x/old_Resized.jpg");
    options.replaceInStrings("<pics>", m_folder->path());

    // The second round must find the same pictures, so outputs of the first round are not taken as
    // new sources.
    for (int round = 0; round < 2; ++round) {
        const Run result = run(QStringList{"--width", "32", "--recursive"} + options + QStringList{m_folder->path()});
        QCOMPARE(result.status, 0);
        // out/ and klein/ count as pictures only when they are not the output folder.
        const int taken = int(written.size()) + (options.first() == "--beside" ? 2 : 1);
        QCOMPARE(result.out.last(), QStringLiteral("%1 converted, 0 failed, 0 skipped").arg(taken));
    }
    for (const QString &name : written)
        QVERIFY2(QFile::exists(path(name)), qPrintable(name));
    QVERIFY(!m_log->calledPictures().contains("old_Resized.jpg"));
}

void TestConvertCommand::defaultsComeFromTheSettings()
{
    // A config.ini in the application folder supplies width, output folder and the smaller-picture
    // setting, so the command is run with nothing but a path.
    QFile settings(m_appFolder->filePath("config.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Allgemein]\nnew_picture_width=40\nsame_directory=false\nnew_directory_name=klein\n"
                   "override_smaller_pictures=true\n");
    settings.close();
    addPicture("a.bmp", 64);
    addPicture("narrow.bmp", 20);

    const Run result = run({m_folder->path()});

    QCOMPARE(result.status, 0);
    // With these settings, narrow.bmp, 20 wide and under 40, is skipped.
    QCOMPARE(result.out.last(), QStringLiteral("1 converted, 0 failed, 1 skipped"));
    QVERIFY(QFile::exists(path("klein/a.bmp")));
    // The third component argument is the width taken from the settings.
    QCOMPARE(m_log->argsFor("a.bmp").value(2), QVariant(qint32(40)));
    // An option given wins over the settings.
    QCOMPARE(run({"--width", "16", "--beside", path("a.bmp")}).status, 0);
    QVERIFY(QFile::exists(path("a_Resized.jpg")));
}

void TestConvertCommand::stripOptionsSetTheComponentsProperty_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("metadata");
    QTest::addColumn<bool>("known");
    // Each row pairs an option with the metadata value the component should be given, and says
    // whether the fake component knows the property at all.
    QTest::newRow("location") << "--strip-location" << int(jangraphics::WithoutLocation) << true;
    QTest::newRow("all but the colour profile") << "--strip-metadata" << int(jangraphics::ColourProfileOnly) << true;
    QTest::newRow("a component without the property") << "--strip-location" << 0 << false;
}

void TestConvertCommand::stripOptionsSetTheComponentsProperty()
{
    QFETCH(QString, option);
    QFETCH(int, metadata);
    QFETCH(bool, known);
    addPicture("a.bmp");
    m_log->knowsMetadata = known;

    const Run result = run({"--width", "32", "--beside", option, m_folder->path()});

    if (known) {
        QCOMPARE(result.status, 0);
        // The property is set exactly once, as a qint32 holding the enum's value.
        QCOMPARE(m_log->metadataSet, QVariantList{QVariant::fromValue(qint32(metadata))});
        QCOMPARE(m_log->callCount(), 1);
    } else {
        // Refused rather than written with what was to be left out.
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.join('\n').contains("cannot leave out the metadata"), qPrintable(result.err.join('\n')));
        // No component call is made for the refused picture.
        QCOMPARE(m_log->callCount(), 0);
    }
    // Without the option the property is never set: the component keeps its default.
    m_log->metadataSet.clear();
    QCOMPARE(run({"--width", "32", "--beside", path("a.bmp")}).status, 0);
    QCOMPARE(m_log->metadataSet, QVariantList{});
}

// The real program and component, as a script runs them on a machine without a display.
void TestConvertCommand::runsWithoutADisplay()
{
    // The program's folder comes from SKALVO_APP_DIR; if no program is there, the test is skipped.
    const QString program = qEnvironmentVariable("SKALVO_APP_DIR") + "/skalvo";
    if (!QFile::exists(program))
        QSKIP("The application folder holds no program.");
    addPicture("a.bmp", 64);
    addPicture("b.bmp", 64);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these variables removed, the program must run without any display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // XDG_CONFIG_HOME points at the empty temporary folder instead of the user's own.
    environment.insert("XDG_CONFIG_HOME", m_appFolder->path());
    QProcess skalvo;
    skalvo.setProcessEnvironment(environment);
    skalvo.start(program, {"convert", "--width", "32", "--subfolder", "small", m_folder->path()});
    // The run may take up to 60 seconds.
    QVERIFY(skalvo.waitForFinished(60000));

    QCOMPARE(skalvo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(skalvo.readAllStandardOutput()), QStringLiteral("2 converted, 0 failed, 0 skipped\n"));
    QCOMPARE(QString::fromUtf8(skalvo.readAllStandardError()), QString());
    QCOMPARE(skalvo.exitCode(), 0);
    // The output keeps the source name b.bmp but must be JPEG data of 32 x 24, scaled down from 64
    // x 48.
    QImageReader output(path("small/b.bmp"));
    QCOMPARE(output.format(), QByteArray("jpeg"));
    QCOMPARE(output.size(), QSize(32, 24));
}

// No GUI application object is created, matching a command run without a display.
QTEST_GUILESS_MAIN(TestConvertCommand)
#include "tst_convertcommand.moc"
