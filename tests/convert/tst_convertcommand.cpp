#include "ConvertArguments.h"
#include "ConvertCommand.h"
#include "FakeImaging.h"
#include "FilePath.h"
#include "inimod.h"
#include "com/Automation.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <pwd.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

// The counts of a summary line, without the bytes and the other files that follow them.
QString counts(const QString &summary)
{
    const qsizetype end = summary.indexOf(QLatin1String("skipped"));
    return end < 0 ? summary : summary.left(end + 7);
}

// What one run of the command printed and returned.
struct Run {
    int status = -1;
    QStringList out; // lines
    QStringList err;
};

QStringList linesOf(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A second user, who owns part of a tree a run by root converts: made with
// useradd when the tests run as root; nothing otherwise.
std::optional<uid_t> secondUser()
{
    if (::geteuid() != 0)
        return std::nullopt;
    const char *name = "skalvo-other";
    if (::getpwnam(name) == nullptr)
        QProcess::execute("useradd", {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name});
    const passwd *user = ::getpwnam(name);
    if (user == nullptr)
        return std::nullopt;
    return user->pw_uid;
}

QByteArray contentsOf(const QString &file)
{
    QFile opened(file);
    return opened.open(QIODevice::ReadOnly) ? opened.readAll() : QByteArray();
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
    void sameCommandTwiceConvertsTheSameSet_data();
    void sameCommandTwiceConvertsTheSameSet();
    void nothingOutsideTheTreeAndEveryRefusalHasItsLine();
    void anotherUsersTree_data();
    void anotherUsersTree();
    void ownLinkIntoTheTree_data();
    void ownLinkIntoTheTree();
    void dryRunAndRealRunAgree_data();
    void dryRunAndRealRunAgree();
    void intoFolderIsMadeWithItsParents();
    void dryRunTellsWhatItWouldReplace();
    void whatWasLeftOutIsSaid();
    void defaultsComeFromTheSettings();
    void savedSubfolderNameIsHeldToTheSameRule_data();
    void savedSubfolderNameIsHeldToTheSameRule();
    void stripOptionsSetTheComponentsProperty_data();
    void stripOptionsSetTheComponentsProperty();
    void componentMessagesGoToStandardError();
    void runsWithoutADisplay();

private:
    Run run(const QStringList &args);
    // Builds a tree below the test's folder: "f:a/b.bmp" a picture, "d:a" a
    // folder, "l:a/c.bmp -> ../b.bmp" a link, "private:a" a folder only its
    // owner may enter, "other:a" owned by the second user (a link itself).
    void build(const QStringList &tree, uid_t other);
    // A 64 x 48 picture at folder/name (folders made as needed).
    void addPicture(const QString &name, int width = 64);
    QString path(const QString &name) const { return m_folder->filePath(name); }

    std::shared_ptr<ImagingLog> m_log;
    // How the command under test makes its imaging component: a FakeImaging
    // writing to m_log unless a test gives its own.
    batch::ComponentFactory m_createComponent;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QTemporaryDir> m_appFolder;
};

void TestConvertCommand::init()
{
    m_log = std::make_shared<ImagingLog>();
    m_createComponent = fakeImaging(m_log);
    m_folder = std::make_unique<QTemporaryDir>();
    // The settings of an application folder with none saved: nothing but what the options give.
    m_appFolder = std::make_unique<QTemporaryDir>();
    setApplicationFolder(m_appFolder->path());
}

void TestConvertCommand::cleanup()
{
    setApplicationFolder(QString());
}

Run TestConvertCommand::run(const QStringList &args)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    Run result;
    result.status = convert::runConvertCommand(args, outStream, errStream, false, m_createComponent);
    result.out = linesOf(out);
    result.err = linesOf(err);
    return result;
}

void TestConvertCommand::addPicture(const QString &name, int width)
{
    QVERIFY(QDir(m_folder->path()).mkpath(QFileInfo(name).path()));
    QImage image(width, width * 3 / 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(path(name), "BMP"));
}

void TestConvertCommand::build(const QStringList &tree, uid_t other)
{
    for (const QString &entry : tree) {
        const QString kind = entry.section(':', 0, 0);
        const QString rest = entry.section(':', 1);
        if (kind == "f") {
            addPicture(rest);
        } else if (kind == "d") {
            QVERIFY(QDir().mkpath(path(rest)));
        } else if (kind == "l") {
            const QString name = rest.section(" -> ", 0, 0);
            QVERIFY(QDir().mkpath(QFileInfo(path(name)).path()));
            QCOMPARE(::symlink(rest.section(" -> ", 1).toUtf8().constData(), path(name).toUtf8().constData()), 0);
        } else if (kind == "private") {
            QCOMPARE(::chmod(path(rest).toUtf8().constData(), 0700), 0);
        } else if (kind == "other") {
            QCOMPARE(::lchown(path(rest).toUtf8().constData(), other, gid_t(-1)), 0);
        }
    }
}

void TestConvertCommand::exitStatus_data()
{
    QTest::addColumn<QStringList>("args"); // "<pics>" stands for the picture folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("lastOut"); // the summary, or empty
    QTest::addColumn<QString>("errPart");

    const QStringList beside{"--width", "32", "--beside"};
    QTest::newRow("all written") << beside + QStringList{"<pics>"} << 0 << "3 converted, 0 failed, 0 skipped" << "";
    QTest::newRow("one skipped, none failed") << QStringList{"--beside", "--skip-smaller", "--width", "50", "<pics>"}
                                              << 0 << "2 converted, 0 failed, 1 skipped" << "";
    // The component's sentence names the picture; the line names it once, first.
    QTest::newRow("the component refuses one") << beside + QStringList{"<pics>", "--", "<pics>/refused.bmp"} << 1
                                               << "3 converted, 1 failed, 0 skipped"
                                               << "<pics>/refused.bmp: The picture cannot be converted: it is refused.";
    QTest::newRow("a picture that cannot be read") << beside + QStringList{"<pics>/broken.jpg", "<pics>/a.bmp"} << 1
                                                   << "1 converted, 1 failed, 0 skipped"
                                                   << "<pics>/broken.jpg: The picture cannot be read: ";
    QTest::newRow("quiet") << beside + QStringList{"--quiet", "<pics>"} << 0 << "" << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "(a dry run: would fail), 2 for a usage error." << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "Skalvo " SKALVO_VERSION << "";
    QTest::newRow("dry run, all would be written") << beside + QStringList{"--dry-run", "<pics>"} << 0
                                                   << "dry run: 3 would be converted, 0 would fail, 0 skipped" << "";
    QTest::newRow("dry run, one would fail") << beside + QStringList{"--dry-run", "<pics>", "<pics>/broken.jpg"} << 1
                                             << "dry run: 3 would be converted, 1 would fail, 0 skipped"
                                             << "<pics>/broken.jpg: The picture cannot be read: ";
    QTest::newRow("unknown option") << QStringList{"--fast", "<pics>"} << 2 << "" << "Unknown option \"--fast\"";
    QTest::newRow("no path") << beside << 2 << "" << "at least one picture or folder";
    // As cp and rm: one line for the path, the other paths still run.
    QTest::newRow("path that is not there") << beside + QStringList{"<pics>/gone", "<pics>"} << 1
                                            << "3 converted, 1 failed, 0 skipped"
                                            << "<pics>/gone: there is no such file or folder";
    QTest::newRow("a device") << beside + QStringList{"<pics>/a.bmp", "/dev/null"} << 1
                              << "1 converted, 1 failed, 0 skipped"
                              << "/dev/null: it is a device, not a picture or folder";
    QTest::newRow("only paths that are not there") << beside + QStringList{"<pics>/gone"} << 1
                                                   << "0 converted, 1 failed, 0 skipped" << "gone";
    QTest::newRow("two outputs") << QStringList{"--beside", "--into", "<pics>", "<pics>"} << 2 << "" << "only one of";
    QTest::newRow("both strip options") << QStringList{"--strip-location", "--strip-metadata", "<pics>"} << 2 << ""
                                        << "only one of";
    QTest::newRow("width 0") << QStringList{"--width", "0", "<pics>"} << 2 << "" << "\"0\"";
    QTest::newRow("width twice") << QStringList{"--width", "100", "--width", "200", "<pics>"} << 2 << ""
                                 << "--width is given more than once";
    QTest::newRow("subfolder ..") << QStringList{"--width", "9", "--subfolder", "..", "<pics>"} << 2 << ""
                                  << "names no new folder";
    QTest::newRow("into a file") << QStringList{"--width", "9", "--into", "<pics>/a.bmp", "<pics>"} << 2 << ""
                                 << "is not a folder";
    QTest::newRow("into below a file") << QStringList{"--width", "9", "--into", "<pics>/a.bmp/out", "<pics>"} << 2
                                       << "" << "is not a folder";
    QTest::newRow("width without value") << QStringList{"<pics>", "--width"} << 2 << "" << "Missing value after '--width'";
    QTest::newRow("no width anywhere") << QStringList{"--beside", "<pics>"} << 2 << "" << "--width N";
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
    m_log->failureTexts = {
        {"refused.bmp", QString("The picture \"%1\" cannot be converted: it is refused.").arg(path("other/refused.bmp"))}};
    const auto place = [this](QString text) {
        return text.replace("<pics>/refused.bmp", path("other/refused.bmp"))
            .replace("<pics>/broken.jpg", path("other/broken.jpg"))
            .replace("<pics>", m_folder->path());
    };
    for (QString &arg : args)
        arg = place(arg);
    errPart = place(errPart);

    const Run result = run(args);

    QCOMPARE(result.status, status);
    // The summary goes on with the bytes read and written, which the stand-in's outputs decide.
    const QString last = result.out.value(result.out.size() - 1);
    if (lastOut.isEmpty())
        QCOMPARE(last, lastOut);
    else
        QVERIFY2(last == lastOut || last.startsWith(lastOut + ", "), qPrintable(last));
    if (errPart.isEmpty()) {
        QCOMPARE(result.err, QStringList{});
    } else {
        QVERIFY2(result.err.join('\n').contains(errPart), qPrintable(result.err.join('\n')));
    }
    if (status == 2) {
        // The one line that matters, then where to look.
        QCOMPARE(m_log->created, 0);
        QCOMPARE(result.err.size(), 2);
        QVERIFY(result.err.first().startsWith("skalvo convert: "));
        QCOMPARE(result.err.last(), QString(convert::TryHelpLine));
        QCOMPARE(result.out, QStringList{});
    }
    // One line for each path or picture that fails, naming it once.
    if (status == 1) {
        QCOMPARE(result.err.size(), 1);
        const QString failed = result.err.first().section(": ", 0, 0);
        QCOMPARE(result.err.first().count(failed), 1);
    }
}

void TestConvertCommand::outputChoices_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("written"); // below the picture folder
    QTest::newRow("beside") << QStringList{"--beside"} << QStringList{"a_Resized.jpg", "Photo._Resized.jpg"};
    QTest::newRow("subfolder") << QStringList{"--subfolder", "klein"} << QStringList{"klein/a.bmp", "klein/Photo.JPEG"};
    QTest::newRow("into a folder") << QStringList{"--into=<pics>/out"} << QStringList{"out/a.bmp", "out/Photo.JPEG"};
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

    const Run result =
        run({"--width", "32", "--beside", "--dry-run", path("z/d.bmp"), m_folder->path(), path("b.jpg")});

    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QStringList{});
    QStringList sources;
    for (const QString &line : result.out.mid(0, result.out.size() - 1)) {
        if (line.contains(" -> "))
            sources << QFileInfo(line.section(" -> ", 0, 0)).fileName();
    }
    // What is not a picture is named, after the pictures, and counted.
    QCOMPARE(result.out.value(result.out.size() - 2), path("notes.txt") + ": left alone (not a picture Skalvo reads)");
    QVERIFY(result.out.last().endsWith(", 1 other file left alone"));
    // b.jpg, given again after its folder, is converted once.
    QCOMPARE(sources, (QStringList{"d.bmp", "A.bmp", "b.jpg", "c.gif"}));
    QVERIFY(result.out.first().endsWith(" -> " + path("z/d_Resized.jpg") + " (64 x 48 -> 32 x 24)"));
    QCOMPARE(counts(result.out.last()), QStringLiteral("dry run: 4 would be converted, 0 would fail, 0 skipped"));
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
    for (const char *name : {"a.bmp", "x/b.bmp", "x/y/c.bmp", "out/earlier.bmp", "klein/earlier.bmp"})
        addPicture(QString::fromLatin1(name));
    addPicture("x/old_Resized.jpg");
    options.replaceInStrings("<pics>", m_folder->path());

    for (int round = 0; round < 2; ++round) {
        const Run result = run(QStringList{"--width", "32", "--recursive"} + options + QStringList{m_folder->path()});
        QCOMPARE(result.status, 0);
        // out/ and klein/ count as pictures only when they are not the output
        // folder, x/old_Resized.jpg only when it is not the beside rule's output.
        const int taken = int(written.size()) + 2;
        QCOMPARE(counts(result.out.last()), QStringLiteral("%1 converted, 0 failed, 0 skipped").arg(taken));
    }
    for (const QString &name : written)
        QVERIFY2(QFile::exists(path(name)), qPrintable(name));
    QCOMPARE(m_log->calledPictures().contains("old_Resized.jpg"), options.first() != "--beside");
}

void TestConvertCommand::sameCommandTwiceConvertsTheSameSet_data()
{
    QTest::addColumn<QStringList>("options");
    for (const bool recursive : {false, true}) {
        const QStringList walk = recursive ? QStringList{"--recursive"} : QStringList{};
        const char *suffix = recursive ? ", recursive" : "";
        QTest::addRow("beside%s", suffix) << walk + QStringList{"--beside"};
        QTest::addRow("subfolder%s", suffix) << walk + QStringList{"--subfolder", "klein"};
        QTest::addRow("into a folder inside%s", suffix) << walk + QStringList{"--into", "<pics>/out"};
        QTest::addRow("into a folder made inside%s", suffix) << walk + QStringList{"--into", "<pics>/new/made"};
    }
}

// The outputs of the first run are never sources of the second.
void TestConvertCommand::sameCommandTwiceConvertsTheSameSet()
{
    QFETCH(QStringList, options);
    for (const char *name : {"a.bmp", "b.bmp", "x/c.bmp", "x/klein/d.bmp"})
        addPicture(QString::fromLatin1(name));
    QVERIFY(QDir().mkdir(path("out")));
    options.replaceInStrings("<pics>", m_folder->path());
    const QStringList args = QStringList{"--width", "32"} + options + QStringList{m_folder->path()};

    QList<QStringList> converted;
    for (int round = 0; round < 2; ++round) {
        const int before = m_log->callCount();
        const Run result = run(args);
        QCOMPARE(result.status, 0);
        QCOMPARE(result.err, QStringList{});
        QStringList sources;
        for (int i = before; i < m_log->callCount(); ++i)
            sources << m_log->calls.at(i).source;
        sources.sort();
        converted << sources;
    }
    QCOMPARE(converted.at(1), converted.at(0));
    QCOMPARE(converted.at(0).size(), options.contains("--recursive") ? 4 : 2);
}

// A link to a folder out of the tree is not followed; what cannot be
// converted has a line of its own and counts as failed.
void TestConvertCommand::nothingOutsideTheTreeAndEveryRefusalHasItsLine()
{
    QTemporaryDir outside;
    QImage secret(64, 48, QImage::Format_RGB32);
    secret.fill(Qt::red);
    QVERIFY(secret.save(outside.filePath("secret.bmp"), "BMP"));
    addPicture("tree/sub/x.bmp");
    QVERIFY(QFile::link(outside.path(), path("tree/sub/ext")));
    QVERIFY(QFile::link(outside.filePath("secret.bmp"), path("tree/linked.bmp")));
    const QByteArray latin1 = QFile::encodeName(path("tree")) + "/K\xE4se.bmp";
    QVERIFY(QFile::copy(path("tree/sub/x.bmp"), path("tree/plain.bmp")));
    QCOMPARE(::rename(QFile::encodeName(path("tree/plain.bmp")).constData(), latin1.constData()), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(path("tree/fifo.jpg")).constData(), 0644), 0);

    const Run result = run({"--width", "32", "--beside", "--recursive", path("tree"), path("tree/fifo.jpg")});

    QCOMPARE(result.status, 1);
    QCOMPARE(counts(result.out.last()), QStringLiteral("3 converted, 1 failed, 0 skipped"));
    QCOMPARE(result.err, QStringList{path("tree/fifo.jpg") + ": it is a FIFO, not a picture or folder"});
    QCOMPARE(QDir(outside.path()).entryList(QDir::Files), QStringList{"secret.bmp"});
    QVERIFY(QFile::exists(path("tree/sub/x_Resized.jpg")));
    // A link to a picture is read, and its output lies beside the link.
    QVERIFY(QFile::exists(path("tree/linked_Resized.jpg")));
    // The picture whose name is not UTF-8 is handed over as its bytes.
    const QString held = filepath::fromNative(latin1);
    QVERIFY(filepath::holdsStrayBytes(held));
    QVERIFY(m_log->argsFor(QFileInfo(held).fileName()).value(1).toByteArray().endsWith("/K\xE4se_Resized.jpg"));
    ::unlink(latin1.constData());
}

void TestConvertCommand::anotherUsersTree_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("notWritten");
    QTest::addColumn<QString>("errLine"); // "<t>" stands for the test's folder; empty: none
    const QStringList width{"--width", "32"};
    QTest::newRow("their link to a picture they cannot read")
        << QStringList{"f:root/x.bmp", "private:root", "d:e", "other:e", "l:e/steal.bmp -> ../root/x.bmp", "other:e/steal.bmp"}
        << width + QStringList{"--beside", "<t>/e"} << QStringList{} << QStringList{"e/steal_Resized.jpg"}
        << "<t>/e/steal.bmp: it is a link that belongs to another user and leads to a picture that is not theirs, so it is not read";
    QTest::newRow("their link to their own picture")
        << QStringList{"f:e/mine.bmp", "f:their/p.bmp", "other:their/p.bmp", "l:e/link.bmp -> ../their/p.bmp",
                       "other:e/link.bmp"}
        << width + QStringList{"--beside", "<t>/e"} << QStringList{"e/link_Resized.jpg", "e/mine_Resized.jpg"}
        << QStringList{} << "";
    QTest::newRow("a link in the subfolder they made")
        << QStringList{"f:shared/a/x.bmp", "d:shared/web", "other:shared/web", "d:secret", "l:shared/web/a -> ../../secret",
                       "other:shared/web/a"}
        << width + QStringList{"--subfolder", "web", "--recursive", "<t>/shared"} << QStringList{}
        << QStringList{"secret/x.bmp"}
        << "<t>/shared/a/x.bmp: The output folder \"<t>/shared/web/a\" cannot be written: it is a link that belongs to "
           "another user, so nothing is written through it.";
    QTest::newRow("a link in the output folder they made")
        << QStringList{"f:shared/a/x.bmp", "d:out", "other:out", "d:secret", "l:out/a -> ../secret", "other:out/a"}
        << width + QStringList{"--into", "<t>/out", "--recursive", "<t>/shared"} << QStringList{}
        << QStringList{"secret/x.bmp"}
        << "<t>/shared/a/x.bmp: The output folder \"<t>/out/a\" cannot be written: it is a link that belongs to "
           "another user, so nothing is written through it.";
    QTest::newRow("their link named on the command line")
        << QStringList{"f:pics/p.bmp", "d:elsewhere", "l:into -> elsewhere", "other:into"}
        << width + QStringList{"--into", "<t>/into", "<t>/pics"} << QStringList{"elsewhere/p.bmp"} << QStringList{}
        << "";
}

// Run by root over a tree another user controls: nothing that user could
// not read is read, nothing is written where they chose, and each refusal
// is its own line.
void TestConvertCommand::anotherUsersTree()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, args);
    QFETCH(QStringList, written);
    QFETCH(QStringList, notWritten);
    QFETCH(QString, errLine);
    const std::optional<uid_t> other = secondUser();
    if (!other)
        QSKIP("Only root can make a second user and give them part of a tree.");
    build(tree, *other);
    args.replaceInStrings("<t>", m_folder->path());
    errLine.replace("<t>", m_folder->path());

    const Run result = run(args);

    for (const QString &name : written)
        QVERIFY2(QFileInfo::exists(path(name)), qPrintable(name));
    for (const QString &name : notWritten)
        QVERIFY2(!QFileInfo::exists(path(name)), qPrintable(name));
    QCOMPARE(result.status, errLine.isEmpty() ? 0 : 1);
    if (errLine.isEmpty())
        QCOMPARE(result.err, QStringList{});
    else
        QVERIFY2(result.err.contains(errLine), qPrintable(result.err.join('\n')));
    // Nothing another user could not read reached the component.
    std::lock_guard locker(m_log->lock);
    for (const ImagingLog::Call &call : m_log->calls)
        QVERIFY2(!call.source.contains("/root/"), qPrintable(call.source));
}

void TestConvertCommand::ownLinkIntoTheTree_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("converted");
    QTest::addColumn<QString>("errLine");
    const QStringList pictures{"f:t/x1.bmp", "f:t/a/b/x1.bmp", "f:t/a/b/x2.bmp"};
    QTest::newRow("subfolder") << pictures + QStringList{"l:t/web -> a/b"}
                               << QStringList{"--subfolder", "web", "--recursive"} << 0
                               << "<t>/t: its output folder \"<t>/t/web\" is the folder \"<t>/t/a/b\" of the pictures "
                                  "being converted, whose pictures its outputs would replace";
    QTest::newRow("subfolder, the tree itself") << pictures + QStringList{"l:t/web -> ."}
                                                << QStringList{"--subfolder", "web"} << 0
                                                << "<t>/t: its output folder \"<t>/t/web\" is the folder \"<t>/t\" of "
                                                   "the pictures being converted, whose pictures its outputs would replace";
    QTest::newRow("into") << pictures + QStringList{"l:t/out -> a"} << QStringList{"--into", "<t>/t/out", "--recursive"}
                          << 1 << "";
    QTest::newRow("beside") << pictures + QStringList{"l:t/x1_Resized.jpg -> a/b/x1.bmp"}
                            << QStringList{"--beside", "--recursive"} << 3 << "";
}

// A link of the user's own that leads the output into the tree never has an
// output replace a picture of the tree, and the same command run again
// converts the same pictures.
void TestConvertCommand::ownLinkIntoTheTree()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, options);
    QFETCH(int, converted);
    QFETCH(QString, errLine);
    build(tree, ::geteuid());
    options.replaceInStrings("<t>", m_folder->path());
    errLine.replace("<t>", m_folder->path());
    const QByteArray original = contentsOf(path("t/a/b/x1.bmp"));
    QVERIFY(!original.isEmpty());

    QList<QStringList> sources;
    for (int round = 0; round < 2; ++round) {
        const int before = m_log->callCount();
        const Run result = run(QStringList{"--width", "32"} + options + QStringList{path("t")});
        QCOMPARE(result.status, errLine.isEmpty() ? 0 : 1);
        if (!errLine.isEmpty())
            QCOMPARE(result.err, QStringList{errLine});
        QStringList called;
        for (int i = before; i < m_log->callCount(); ++i)
            called << m_log->calls.at(i).source;
        called.sort();
        sources << called;
        QCOMPARE(contentsOf(path("t/a/b/x1.bmp")), original);
    }
    QCOMPARE(sources.at(0).size(), converted);
    QCOMPARE(sources.at(1), sources.at(0));
}

void TestConvertCommand::dryRunAndRealRunAgree_data()
{
    QTest::addColumn<QStringList>("args"); // "<t>" stands for the test's folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("summary"); // of the real run; the dry run's says the same
    QTest::newRow("into below a file") << QStringList{"--into", "<t>/pics/a.bmp/sub", "<t>/pics"} << 2 << "";
    QTest::newRow("into a folder whose name is too long")
        << QStringList{"--into", "<t>/" + QString(300, 'n') + "/sub", "<t>/pics"} << 1 << "0 converted, 2 failed, 0 skipped";
    QTest::newRow("a picture twice through a linked folder") << QStringList{"--beside", "<t>/pics", "<t>/linked"} << 0
                                                             << "2 converted, 0 failed, 0 skipped";
}

// Where the dry run can know, it promises what the real run does: the same
// status, the same counts, a summary in both.
void TestConvertCommand::dryRunAndRealRunAgree()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, summary);
    addPicture("pics/a.bmp");
    addPicture("pics/b.bmp");
    QVERIFY(QFile::link(path("pics"), path("linked")));
    args.replaceInStrings("<t>", m_folder->path());
    args = QStringList{"--width", "32"} + args;

    const Run dry = run(args + QStringList{"--dry-run"});
    const Run real = run(args);

    QCOMPARE(dry.status, status);
    QCOMPARE(real.status, status);
    QCOMPARE(counts(real.out.value(real.out.size() - 1)), summary);
    if (!summary.isEmpty()) {
        QString drySummary = summary;
        drySummary.replace(QRegularExpression("^(\\d+) converted, (\\d+) failed"), "dry run: \\1 would be converted, \\2 would fail");
        QCOMPARE(counts(dry.out.value(dry.out.size() - 1)), drySummary);
    }
    QCOMPARE(dry.err, real.err);
}

void TestConvertCommand::intoFolderIsMadeWithItsParents()
{
    addPicture("a.bmp");
    const QString into = path("new/deeper/out");

    // The dry run makes nothing, and tells what the run will do: make it and write there.
    const Run dryRun = run({"--width", "32", "--into", into, "--dry-run", m_folder->path()});
    QVERIFY(!QFileInfo::exists(path("new")));
    QCOMPARE(dryRun.status, 0);
    QCOMPARE(dryRun.err, QStringList{});

    const Run result = run({"--width", "32", "--into", into, m_folder->path()});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QStringList{});
    QVERIFY(QFile::exists(into + "/a.bmp"));
}

void TestConvertCommand::dryRunTellsWhatItWouldReplace()
{
    addPicture("a.bmp");
    addPicture("b %2.bmp"); // a name that looks like a place for a number stays as it is
    QFile(path("b %2_Resized.jpg")).open(QIODevice::WriteOnly);

    const Run result = run({"--width", "32", "--beside", "--dry-run", m_folder->path()});

    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, (QStringList{
                             path("a.bmp") + " -> " + path("a_Resized.jpg") + " (64 x 48 -> 32 x 24)",
                             path("b %2.bmp") + " -> " + path("b %2_Resized.jpg")
                                 + " (64 x 48 -> 32 x 24), replaces an existing file",
                             "dry run: 2 would be converted, 0 would fail, 0 skipped, 18 KB to read",
                         }));
    QCOMPARE(m_log->callCount(), 0);

    // Also where the name is not valid UTF-8: what stands there is looked up by the name's own bytes.
    QDir().mkpath(path("odd"));
    addPicture("odd/plain.bmp");
    const QByteArray odd = QFile::encodeName(path("odd")) + "/K\xE4se";
    QCOMPARE(::rename(QFile::encodeName(path("odd/plain.bmp")).constData(), (odd + ".bmp").constData()), 0);
    const int fd = ::open((odd + "_Resized.jpg").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    const Run oddRun = run({"--width", "32", "--beside", "--dry-run", path("odd")});
    QCOMPARE(oddRun.status, 0);
    QVERIFY2(oddRun.out.value(0).endsWith(", replaces an existing file"), qPrintable(oddRun.out.value(0)));
    ::unlink((odd + ".bmp").constData());
    ::unlink((odd + "_Resized.jpg").constData());
}

// What the component left out of a picture unasked is said on its line (a
// plain run tells a converted picture only then; --quiet says nothing), and
// in its JSON line.
void TestConvertCommand::whatWasLeftOutIsSaid()
{
    addPicture("a.bmp");
    addPicture("b.bmp");
    const QString note = QStringLiteral("its XMP packet cannot be read, so it is left out");
    m_log->notes = {{"b.bmp", note}};

    const Run plain = run({"--width", "32", "--beside", m_folder->path()});
    QCOMPARE(plain.status, 0);
    QCOMPARE(plain.out, (QStringList{path("b.bmp") + " -> " + path("b_Resized.jpg") + " (64 x 48 -> 32 x 24, " + note + ")",
                                     plain.out.value(1)}));
    QVERIFY2(plain.out.value(1).startsWith("2 converted, 0 failed, 0 skipped"), qPrintable(plain.out.value(1)));
    QCOMPARE(m_log->argsFor("b.bmp").size(), 7);

    const Run quiet = run({"--width", "32", "--beside", "--quiet", m_folder->path()});
    QCOMPARE(quiet.out, QStringList{});
    QCOMPARE(quiet.err, QStringList{});

    const Run json = run({"--width", "32", "--beside", "--json", m_folder->path()});
    QVERIFY2(!json.out.value(0).contains("\"note\""), qPrintable(json.out.value(0)));
    QVERIFY2(json.out.value(1).contains("\"note\":\"" + note + "\""), qPrintable(json.out.value(1)));
}

void TestConvertCommand::defaultsComeFromTheSettings()
{
    QFile settings(m_appFolder->filePath("config.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Allgemein]\nnew_picture_width=40\nsame_directory=false\nnew_directory_name=klein\n"
                   "override_smaller_pictures=true\n");
    settings.close();
    addPicture("a.bmp", 64);
    addPicture("narrow.bmp", 20);

    const Run result = run({m_folder->path()});

    QCOMPARE(result.status, 0);
    QCOMPARE(counts(result.out.last()), QStringLiteral("1 converted, 0 failed, 1 skipped"));
    QVERIFY(QFile::exists(path("klein/a.bmp")));
    QCOMPARE(m_log->argsFor("a.bmp").value(2), QVariant(qint32(40)));
    // An option given wins over the settings.
    QCOMPARE(run({"--width", "16", "--beside", path("a.bmp")}).status, 0);
    QVERIFY(QFile::exists(path("a_Resized.jpg")));
    // The saved skip-smaller can be turned off for one run.
    const Run all = run({"--no-skip-smaller", "--beside", path("narrow.bmp")});
    QCOMPARE(counts(all.out.last()), QStringLiteral("1 converted, 0 failed, 0 skipped"));
    QVERIFY(QFile::exists(path("narrow_Resized.jpg")));
}

void TestConvertCommand::savedSubfolderNameIsHeldToTheSameRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("up") << "..";
    QTest::newRow("two levels") << "../../escape";
    QTest::newRow("empty") << "";
}

// The window may have saved any name; the command line writes only into one
// new folder below each folder given.
void TestConvertCommand::savedSubfolderNameIsHeldToTheSameRule()
{
    QFETCH(QString, name);
    QFile settings(m_appFolder->filePath("config.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Allgemein]\nnew_picture_width=40\nsame_directory=false\nnew_directory_name=" + name.toUtf8() + "\n");
    settings.close();
    addPicture("a.bmp");

    const Run result = run({m_folder->path()});

    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.first().contains("The settings choose a subfolder"), qPrintable(result.err.join('\n')));
    QCOMPARE(m_log->callCount(), 0);
    // Given on the command line, another output wins.
    QCOMPARE(run({"--beside", m_folder->path()}).status, 0);
}

void TestConvertCommand::stripOptionsSetTheComponentsProperty_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("metadata");
    QTest::addColumn<bool>("known");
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
        QCOMPARE(m_log->metadataSet, QVariantList{QVariant::fromValue(qint32(metadata))});
        QCOMPARE(m_log->callCount(), 1);
    } else {
        // Refused rather than written with what was to be left out.
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.join('\n').contains("cannot leave out the metadata"), qPrintable(result.err.join('\n')));
        QCOMPARE(m_log->callCount(), 0);
    }
    // Without the option the property is never set: the component keeps its default.
    m_log->metadataSet.clear();
    QCOMPARE(run({"--width", "32", "--beside", path("a.bmp")}).status, 0);
    QCOMPARE(m_log->metadataSet, QVariantList{});
}

// The real program and component, as a script runs them on a machine without a display.
// A component shows its message boxes through the dialogs createObject hands
// its library: the command's write each as one line on standard error, in
// the order shown, and no window waits for a person.
void TestConvertCommand::componentMessagesGoToStandardError()
{
    addPicture("a.bmp");
    m_createComponent = [log = m_log](const QString &) {
        com::IHostDialogs *dialogs = com::installedHostDialogs();
        if (!dialogs)
            return com::Created{nullptr, QStringLiteral("No dialogs were installed for the component.")};
        dialogs->showMessage(nullptr, "Error", "Common Controls Library\ncan not be initialized.",
                             com::MessageIcon::Critical);
        dialogs->showMessage(nullptr, "janGraphics", "second", com::MessageIcon::None);
        ++log->created;
        return com::Created{std::make_shared<FakeImaging>(log), {}};
    };

    const Run result = run({"--width", "32", "--beside", m_folder->path()});

    QCOMPARE(result.err, (QStringList{"skalvo convert: Error: Common Controls Library can not be initialized.",
                                      "skalvo convert: janGraphics: second"}));
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out.size(), 1);
    QCOMPARE(counts(result.out.first()), QStringLiteral("1 converted, 0 failed, 0 skipped"));
}

void TestConvertCommand::runsWithoutADisplay()
{
    const QString program = qEnvironmentVariable("SKALVO_APP_DIR") + "/skalvo";
    if (!QFile::exists(program))
        QSKIP("The application folder holds no program.");
    addPicture("a.bmp", 64);
    addPicture("b.bmp", 64);
    // A name that is not UTF-8 keeps its bytes, in the output's name too.
    const QByteArray latin1 = QFile::encodeName(m_folder->path()) + "/K\xE4se.bmp";
    QVERIFY(QFile::copy(path("a.bmp"), path("plain.bmp")));
    QCOMPARE(::rename(QFile::encodeName(path("plain.bmp")).constData(), latin1.constData()), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert("XDG_CONFIG_HOME", m_appFolder->path());
    QProcess skalvo;
    skalvo.setProcessEnvironment(environment);
    skalvo.start(program, {"convert", "--width", "32", "--subfolder", "small", m_folder->path()});
    QVERIFY(skalvo.waitForFinished(60000));

    QCOMPARE(skalvo.exitStatus(), QProcess::NormalExit);
    // The bytes read and written follow the counts: three BMPs of 9,270 bytes, and what was written.
    const QString summary = QString::fromUtf8(skalvo.readAllStandardOutput());
    QVERIFY2(summary.startsWith(QStringLiteral("3 converted, 0 failed, 0 skipped, 27 KB \u2192 ")), qPrintable(summary));
    QVERIFY(summary.endsWith(QStringLiteral(" bytes\n")));
    QCOMPARE(QString::fromUtf8(skalvo.readAllStandardError()), QString());
    QCOMPARE(skalvo.exitCode(), 0);
    QImageReader output(path("small/b.bmp"));
    QCOMPARE(output.format(), QByteArray("jpeg"));
    QCOMPARE(output.size(), QSize(32, 24));
    struct stat written {};
    QCOMPARE(::stat((QFile::encodeName(m_folder->path()) + "/small/K\xE4se.bmp").constData(), &written), 0);
    QVERIFY(written.st_size > 0);
    ::unlink((QFile::encodeName(m_folder->path()) + "/small/K\xE4se.bmp").constData());
    ::unlink(latin1.constData());
}

QTEST_GUILESS_MAIN(TestConvertCommand)
#include "tst_convertcommand.moc"
