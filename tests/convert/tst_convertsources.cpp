// The walk of `skalvo convert`'s paths over trees built to mislead it: links
// out of the tree and back up it, deep chains, names that are not UTF-8,
// paths over the system's limit, FIFOs, and the outputs of an earlier run.

#include "ConvertSources.h"
#include "PictureFiles.h"
#include "FilePath.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>


namespace {

// A tree described line by line, below a folder:
//   "d:a/b"          a folder (with its parents)
//   "f:a/p.bmp"      an empty file (its folder made)
//   "l:a/x -> ../y"  a symbolic link
//   "p:a/f.jpg"      a FIFO
//   "deep:N:NAME:FILE"  N nested folders NAME below the top, FILE at the bottom
// Names may hold \xNN for a raw byte.
QByteArray bytesOf(const QString &text)
{
    // Each backslash-x escape is read as two hex digits and becomes one raw byte, so "bad\xFF.bmp"
    // gives the bytes of "bad", then 0xFF, then ".bmp". The check on i + 3 takes an escape only
    // when both digits are present; any other byte is copied unchanged.
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) == '\\' && i + 3 < utf8.size() && utf8.at(i + 1) == 'x') {
            bytes += char(utf8.mid(i + 2, 2).toInt(nullptr, 16));
            // Together with the loop's ++i, this moves past all four characters of the escape.
            i += 3;
        } else {
            bytes += utf8.at(i);
        }
    }
    return bytes;
}

// The folders above path, made by their bytes.
bool makeParents(const QByteArray &path)
{
    // The search starts at index 1 so that the leading slash of an absolute path does not produce
    // an empty name. Each prefix up to a slash is made in turn. The last part, the entry itself,
    // has no slash after it and is never made. EEXIST is accepted, so shared parents and the
    // temporary folder itself pass.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
        if (::mkdir(path.left(slash).constData(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// N nested folders below top, made through descriptors so the chain may pass
// the length a path can have; file at the bottom.
bool makeDeepChain(const QByteArray &top, int depth, const QByteArray &name, const QByteArray &file)
{
    // Each level is made and opened relative to the descriptor of the level above. No call is ever
    // given more than one name, however deep the chain grows. If top cannot be opened, the loop
    // does not run and the fd check below returns false.
    int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; fd >= 0 && level < depth; ++level) {
        if (::mkdirat(fd, name.constData(), 0755) != 0) {
            ::close(fd);
            return false;
        }
        // If this open fails, below is -1, the loop stops, and the check after it reports the
        // failure.
        const int below = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = below;
    }
    if (fd < 0)
        return false;
    const int made = ::openat(fd, file.constData(), O_WRONLY | O_CREAT, 0644);
    ::close(fd);
    // Success needs both the create and the close of the new empty file to work.
    return made >= 0 && ::close(made) == 0;
}

void build(const QString &folder, const QStringList &tree)
{
    // The trailing slash lets the byte paths from bytesOf be appended directly.
    const QByteArray top = QFile::encodeName(folder) + '/';
    for (const QString &line : tree) {
        // Only the first colon splits the line, so rest keeps later colons. The "deep" lines
        // depend on this.
        const QString kind = line.section(':', 0, 0);
        const QString rest = line.section(':', 1);
        if (kind == "d") {
            // Folders go through QDir, so a "d" line takes no \xNN escapes.
            QVERIFY(QDir(folder).mkpath(rest));
        } else if (kind == "f") {
            const QByteArray path = top + bytesOf(rest);
            QVERIFY(makeParents(path));
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
            QVERIFY2(fd >= 0, path.constData());
            ::close(fd);
        } else if (kind == "l") {
            // The text before " -> " is the link; the target is stored exactly as written. A
            // relative target is resolved from the link's folder and may point at nothing.
            const QByteArray path = top + bytesOf(rest.section(" -> ", 0, 0));
            QVERIFY(makeParents(path));
            QCOMPARE(::symlink(bytesOf(rest.section(" -> ", 1)).constData(), path.constData()), 0);
        } else if (kind == "p") {
            const QByteArray path = top + bytesOf(rest);
            QVERIFY(makeParents(path));
            QCOMPARE(::mkfifo(path.constData(), 0644), 0);
        } else if (kind == "deep") {
            // "deep:1500:tree/d:bottom.bmp" gives the parts "1500", "tree/d" and "bottom.bmp".
            // "tree" is made through QDir, then 1500 folders named "d" are nested below it, with
            // bottom.bmp in the last one.
            const QStringList parts = rest.split(':');
            QVERIFY(QDir(folder).mkpath(parts.at(1).section('/', 0, -2)));
            QVERIFY(makeDeepChain(top + bytesOf(parts.at(1).section('/', 0, -2)), parts.at(0).toInt(),
                                  bytesOf(parts.at(1).section('/', -1)), bytesOf(parts.at(2))));
        } else {
            // QFAIL and the QVERIFYs above return only from build, so callers must check
            // QTest::currentTestFailed themselves.
            QFAIL(qPrintable("unknown tree line " + line));
        }
    }
}

// A temporary folder that goes whatever it holds: names that are not UTF-8
// and paths over the limit, which QDir cannot remove.
class TreeFolder {
public:
    // Automatic removal is turned off; the destructor removes the folder instead.
    TreeFolder() { m_folder.setAutoRemove(false); }
    // "--" keeps a temporary path that begins with '-' from being read as an option. execute waits
    // until rm finishes.
    ~TreeFolder() { QProcess::execute("rm", {"-rf", "--", m_folder.path()}); }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
};

} // namespace

// Each _data slot fills the rows that the slot of the same name runs once per row.
class TestConvertSources : public QObject {
    Q_OBJECT
private slots:
    void hostileTrees_data();
    void hostileTrees();
    void pathsThatAreNoPictureOrFolder_data();
    void pathsThatAreNoPictureOrFolder();
    void outputsOfTheRuleAreNeverSources_data();
    void outputsOfTheRuleAreNeverSources();
    void subfolderThatIsALinkIsNotWrittenThrough();
    void windowAndCommandLineListAlike_data();
    void windowAndCommandLineListAlike();
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
};

void TestConvertSources::hostileTrees_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("paths");     // below the temporary folder
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<QStringList>("pictures"); // below the temporary folder, in order
    // Each refusal line must contain its expected text, in the same order as the refusals.
    QTest::addColumn<QStringList>("refused");  // "shown path: part of the reason"

    // From tree/a/b, "../.." leads back to tree, and "up" is tree itself. Each picture is still
    // expected exactly once, and the files of tree/a come before those of its subfolder b.
    QTest::newRow("link back up the tree")
        << QStringList{"f:tree/a/p.bmp", "f:tree/a/b/q.bmp", "l:tree/a/b/loop -> ../..", "l:tree/up -> ."}
        << QStringList{"tree"} << true << QStringList{"tree/a/p.bmp", "tree/a/b/q.bmp"} << QStringList{};
    QTest::newRow("link to a folder outside")
        << QStringList{"f:outside/secret.bmp", "f:tree/sub/x.bmp", "l:tree/sub/ext -> ../../outside"}
        << QStringList{"tree"} << true << QStringList{"tree/sub/x.bmp"} << QStringList{};
    QTest::newRow("link to a folder outside, not recursive")
        << QStringList{"f:outside/secret.bmp", "f:tree/x.bmp", "l:tree/ext -> ../outside"} << QStringList{"tree"}
        << false << QStringList{"tree/x.bmp"} << QStringList{};
    // The given path is the link itself, so its pictures are expected under the link's name and
    // not under "outside".
    QTest::newRow("a link to a folder given is taken as given")
        << QStringList{"f:outside/secret.bmp", "l:tree -> outside"} << QStringList{"tree"} << true
        << QStringList{"tree/secret.bmp"} << QStringList{};
    // The link to a picture is expected under its own name. The dangling link is left out without
    // any refusal.
    QTest::newRow("link to a picture is read")
        << QStringList{"f:outside/secret.bmp", "f:tree/own.bmp", "l:tree/linked.bmp -> ../outside/secret.bmp",
                       "l:tree/dangling.bmp -> nowhere.bmp"}
        << QStringList{"tree"} << false << QStringList{"tree/linked.bmp", "tree/own.bmp"} << QStringList{};
    // The expected name is built the same way the chain was: "/d" repeated 1500 times.
    QTest::newRow("deep chain")
        << QStringList{"f:tree/top.bmp", "deep:1500:tree/d:bottom.bmp"} << QStringList{"tree"} << true
        << QStringList{"tree/top.bmp", "tree" + QString("/d").repeated(1500) + "/bottom.bmp"} << QStringList{};
    // A picture keeps its bytes; a folder's name must be UTF-8 for the
    // output folders made and checked through Qt.
    QTest::newRow("a name that is not UTF-8")
        << QStringList{"f:tree/ok.bmp", "f:tree/bad\\xFF\\xFE.bmp", "f:tree/k\\xE9se/c.bmp"} << QStringList{"tree"}
        << true << QStringList{"tree/bad\\xFF\\xFE.bmp", "tree/ok.bmp"}
        << QStringList{"tree/k\\xE9se/c.bmp: the name of a folder on its path is not valid UTF-8"};
    // A folder over the limit is one refusal; a picture whose own path
    // passes it is another (19 folders of 200 bytes leave room for the
    // folder, not for a name of 250 bytes in it).
    const QString farName = QString(246, 'p') + ".bmp";
    // Twenty-one 200-byte folders pass the limit as folders. Each refusal is matched by the name
    // of the last part of its shown path.
    QTest::newRow("a path over the limit")
        << QStringList{"f:tree/top.bmp", "deep:21:tree/" + QString(200, 'm') + ":farther.bmp",
                       "deep:19:tree/" + QString(200, 'n') + ":" + farName}
        << QStringList{"tree"} << true << QStringList{"tree/top.bmp"}
        << QStringList{QString(200, 'm') + ": the path is too long for the system",
                       farName + ": the path is too long for the system"};
    // A FIFO, or a link to one, found inside a folder is passed over silently. Given by name,
    // pathsThatAreNoPictureOrFolder expects a refusal instead.
    QTest::newRow("a FIFO at a picture's name")
        << QStringList{"p:tree/fifo.jpg", "l:tree/linked.jpg -> fifo.jpg", "f:tree/real.jpg"} << QStringList{"tree"}
        << false << QStringList{"tree/real.jpg"} << QStringList{};
    // ".bmp" has nothing before its extension and folder.jpg is a folder, so neither is expected.
    QTest::newRow("only pictures, regardless of case")
        << QStringList{"f:tree/A.JPEG", "f:tree/b.Gif", "f:tree/notes.txt", "f:tree/.bmp", "d:tree/folder.jpg"}
        << QStringList{"tree"} << false << QStringList{"tree/A.JPEG", "tree/b.Gif"} << QStringList{};
    // Only the last extension counts, so i.heic.txt is out. IMG_1.HEIC is expected after h.Tiff,
    // so letters are not compared by byte value.
    QTest::newRow("the newer kinds, regardless of case")
        << QStringList{"f:tree/IMG_1.HEIC", "f:tree/b.heif", "f:tree/c.hif", "f:tree/d.avif", "f:tree/e.PNG",
                       "f:tree/f.webp", "f:tree/g.tif", "f:tree/h.Tiff", "f:tree/i.heic.txt", "f:tree/.png"}
        << QStringList{"tree"} << false
        << QStringList{"tree/b.heif", "tree/c.hif", "tree/d.avif", "tree/e.PNG", "tree/f.webp", "tree/g.tif",
                       "tree/h.Tiff", "tree/IMG_1.HEIC"}
        << QStringList{};
    // The three given paths overlap; each picture is expected once.
    QTest::newRow("a picture given twice is taken once")
        << QStringList{"f:tree/a.bmp", "f:tree/s/b.bmp"} << QStringList{"tree", "tree/a.bmp", "tree/s"} << true
        << QStringList{"tree/a.bmp", "tree/s/b.bmp"} << QStringList{};
}

void TestConvertSources::hostileTrees()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, paths);
    QFETCH(bool, recursive);
    QFETCH(QStringList, pictures);
    QFETCH(QStringList, refused);
    TreeFolder folder;
    build(folder.path(), tree);
    // Stops here when build failed, since its failed checks only returned from build.
    if (QTest::currentTestFailed())
        return;
    for (QString &path : paths)
        path = folder.filePath(path);

    // The options give recursion, the Beside rule and two empty paths.
    const convert::Sources sources = convert::collectPictures(paths, {recursive, batch::Output::Beside, {}, {}});

    QStringList taken;
    for (const batch::Picture &picture : sources.pictures)
        taken << convert::shownName(QDir(folder.path()).relativeFilePath(picture.source().text()));
    QCOMPARE(taken, pictures);
    // Each picture taken is reached by the name it is given under.
    for (const batch::Picture &picture : sources.pictures)
        QVERIFY2(::access(picture.source().c_str(), F_OK) == 0, qPrintable(picture.name.shown()));
    QCOMPARE(sources.refused.size(), refused.size());
    for (qsizetype i = 0; i < refused.size(); ++i) {
        const QString line = sources.refused.at(i).path + ": " + sources.refused.at(i).reason;
        QVERIFY2(line.contains(refused.at(i)), qPrintable(line));
        // A refusal must fit on one line.
        QVERIFY2(!line.contains('\n'), qPrintable(line));
    }
}

void TestConvertSources::pathsThatAreNoPictureOrFolder_data()
{
    // "<tmp>" is replaced once the temporary folder exists.
    QTest::addColumn<QString>("path"); // "<tmp>" for the temporary folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "<tmp>/gone.jpg" << "there is no such file or folder";
    QTest::newRow("FIFO") << "<tmp>/fifo.jpg" << "it is a FIFO, not a picture or folder";
    QTest::newRow("device") << "/dev/null" << "it is a device, not a picture or folder";
    QTest::newRow("socket") << "<tmp>/socket.jpg" << "it is a socket, not a picture or folder";
    // The reason carries the system's error text after a colon.
    QTest::newRow("unreadable folder") << "<tmp>/closed" << "the folder cannot be read: Permission denied";
    QTest::newRow("below a file") << "<tmp>/ok.bmp/x" << "Not a directory";
    // QChar(0xDCFF) is a lone surrogate, which has no UTF-8 form.
    QTest::newRow("a folder not UTF-8") << QString("<tmp>/x") + QChar(0xDCFF) + "/a.bmp"
                                        << "the name of a folder on its path is not valid UTF-8";
}

// One refusal for the path, the other paths still taken.
void TestConvertSources::pathsThatAreNoPictureOrFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    // Root reads folders regardless of their permission bits, so that row cannot fail for root.
    if (::geteuid() == 0 && qstrcmp(QTest::currentDataTag(), "unreadable folder") == 0)
        QSKIP("root reads every folder");
    TreeFolder folder;
    build(folder.path(), {"f:ok.bmp", "p:fifo.jpg", "d:closed"});
    // Only the owner's write bit is left, so the folder can be neither listed nor entered.
    QVERIFY(QFile::setPermissions(folder.filePath("closed"), QFileDevice::WriteOwner));
    // Binding a Unix socket to a path creates a socket file there. qstrncpy cuts the path to fit
    // sun_path and ends it with a zero byte.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(folder.filePath("socket.jpg"));
    qstrncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QCOMPARE(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    path.replace("<tmp>", folder.path());

    // The row's path is given first and ok.bmp second. The one refusal must not stop ok.bmp from
    // being taken.
    const convert::Sources sources =
        convert::collectPictures({path, folder.filePath("ok.bmp")}, {false, batch::Output::Beside, {}, {}});
    ::close(socket);
    // Read and search rights come back so that rm in TreeFolder's destructor can enter the folder.
    QFile::setPermissions(folder.filePath("closed"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(sources.refused.size(), 1);
    // The refusal shows the path as given, in its shown form.
    QCOMPARE(sources.refused.first().path, convert::shownName(path));
    QVERIFY2(sources.refused.first().reason.contains(reason), qPrintable(sources.refused.first().reason));
    QCOMPARE(sources.pictures.size(), 1);
    QCOMPARE(sources.pictures.first().name.text(), QStringLiteral("ok.bmp"));
}

void TestConvertSources::outputsOfTheRuleAreNeverSources_data()
{
    // The rule is held as an int and cast back to batch::Output in the test.
    QTest::addColumn<int>("output");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<QStringList>("pictures"); // below tree
    // Under Beside, a_Resized.jpg is expected to be left out in every row, while the Subfolder and
    // IntoFolder rows keep it.
    QTest::newRow("beside") << int(batch::Output::Beside) << false << QStringList{"a.bmp"};
    QTest::newRow("beside, recursive") << int(batch::Output::Beside) << true
                                       << QStringList{"a.bmp", "out/a.bmp", "small/a.bmp", "sub/b.bmp", "sub/small/c.bmp"};
    QTest::newRow("subfolder") << int(batch::Output::Subfolder) << false << QStringList{"a.bmp", "a_Resized.jpg"};
    // Only the subfolder of the folder given holds outputs; one deeper is a source folder.
    QTest::newRow("subfolder, recursive") << int(batch::Output::Subfolder) << true
                                          << QStringList{"a.bmp", "a_Resized.jpg", "out/a.bmp", "sub/b.bmp", "sub/small/c.bmp"};
    // The into folder is given as tree/sub/../out, yet tree/out is still left out. The path is
    // therefore matched after ".." is resolved.
    QTest::newRow("into, recursive") << int(batch::Output::IntoFolder) << true
                                     << QStringList{"a.bmp", "a_Resized.jpg", "small/a.bmp", "sub/b.bmp", "sub/small/c.bmp"};
}

void TestConvertSources::outputsOfTheRuleAreNeverSources()
{
    QFETCH(int, output);
    QFETCH(bool, recursive);
    QFETCH(QStringList, pictures);
    TreeFolder folder;
    build(folder.path(), {"f:tree/a.bmp", "f:tree/a_Resized.jpg", "f:tree/small/a.bmp", "f:tree/sub/b.bmp",
                          "f:tree/sub/small/c.bmp", "f:tree/out/a.bmp"});
    const QString tree = folder.filePath("tree");

    // The options are recursion, the rule, the subfolder name "small" and the into folder.
    const convert::Sources sources = convert::collectPictures(
        {tree}, {recursive, batch::Output(output), filepath::Path::fromText("small"),
                 filepath::Path::fromText(folder.filePath("tree/sub/../out"))});

    QStringList taken;
    for (const batch::Picture &picture : sources.pictures)
        taken << QDir(tree).relativeFilePath(picture.source().text());
    // Both lists are sorted because only membership is tested here, not order.
    taken.sort();
    pictures.sort();
    QCOMPARE(taken, pictures);
    QCOMPARE(sources.refused.size(), 0);
    // A picture given by name is taken as given, an output of the rule or not.
    const convert::Sources named =
        convert::collectPictures({folder.filePath("tree/a_Resized.jpg")}, {recursive, batch::Output::Beside, {}, {}});
    QCOMPARE(named.pictures.size(), 1);
}

// A link another user put where the subfolder goes would have the pictures
// written elsewhere; the user's own link is their choice.
void TestConvertSources::subfolderThatIsALinkIsNotWrittenThrough()
{
    TreeFolder folder;
    build(folder.path(), {"f:tree/a.bmp", "f:other/b.bmp", "f:own/c.bmp", "d:outside", "l:tree/small -> ../outside",
                          "l:own/small -> ../outside"});
    // Another user's link in a folder of ours.
    const uid_t other = ::geteuid() == 0 ? 65534 : ::geteuid();
    // lchown changes the owner of the link itself, not of what it points to.
    if (::lchown(QFile::encodeName(folder.filePath("tree/small")).constData(), other, uid_t(-1)) != 0
        || other == ::geteuid())
        QSKIP("only root can give a link to another user");

    // tree, tree/a.bmp and own each have a "small" that is a link, but only tree's belongs to
    // another user. Both tree paths are expected to be refused, while other (with no "small") and
    // own are expected to be taken.
    const convert::Sources sources = convert::collectPictures(
        {folder.filePath("tree"), folder.filePath("tree/a.bmp"), folder.filePath("other"), folder.filePath("own")},
        {true, batch::Output::Subfolder, filepath::Path::fromText("small"), {}});

    QStringList taken;
    for (const batch::Picture &picture : sources.pictures)
        taken << picture.name.text();
    QCOMPARE(taken, (QStringList{"b.bmp", "c.bmp"}));
    QCOMPARE(sources.refused.size(), 2);
    for (const convert::Refusal &refusal : sources.refused)
        QCOMPARE(refusal.reason,
                 QStringLiteral("its output folder \"small\" is a link another user put there, which nothing is "
                                "written through"));
}

void TestConvertSources::windowAndCommandLineListAlike_data()
{
    QTest::addColumn<QStringList>("tree");   // in the folder listed
    QTest::addColumn<QStringList>("listed"); // the pictures, as shown, in order
    QTest::newRow("kinds") << QStringList{"f:a.jpg", "f:b.jpeg", "f:c.gif", "f:d.bmp", "f:e.txt", "f:f.jpg.txt", "f:jpg"}
                           << QStringList{"a.jpg", "b.jpeg", "c.gif", "d.bmp"};
    QTest::newRow("case") << QStringList{"f:A.JPG", "f:b.JpEg", "f:c.Gif", "f:d.BMP"}
                          << QStringList{"A.JPG", "b.JpEg", "c.Gif", "d.BMP"};
    // "../elsewhere.bmp" lands beside pics. Links to a folder, to nothing and to a FIFO are
    // expected to be left out.
    QTest::newRow("links") << QStringList{"f:real.bmp", "f:../elsewhere.bmp", "d:folder.jpg", "p:fifo.gif",
                                          "l:to picture.jpg -> ../elsewhere.bmp",
                                          "l:to folder.jpg -> folder.jpg", "l:to nothing.jpg -> gone.jpg",
                                          "l:to fifo.jpg -> fifo.gif"}
                           << QStringList{"real.bmp", "to picture.jpg"};
    // "10" comes before "9", so digits are not compared as numbers. "A.jpg" comes before "a.jpg".
    QTest::newRow("order") << QStringList{"f:b.jpg", "f:a.jpg", "f:A.jpg", "f:10.jpg", "f:9.jpg"}
                           << QStringList{"10.jpg", "9.jpg", "A.jpg", "a.jpg", "b.jpg"};
    QTest::newRow("names not UTF-8") << QStringList{"f:K\\xE4se.jpg", "f:Kase.jpg", "f:\\xFF.bmp"}
                                     << QStringList{"Kase.jpg", "K\\xE4se.jpg", "\\xFF.bmp"};
}

// The window's file list and the command line read a folder through one
// lister: the same pictures, in the same order, under the same names.
void TestConvertSources::windowAndCommandLineListAlike()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, listed);
    TreeFolder folder;
    // The tree is built one level down, inside pics. makeParents then creates pics: for
    // "../elsewhere.bmp" it makes pics, then finds that pics/.. already exists.
    build(folder.filePath("pics"), tree);

    QStringList window;
    for (const batch::FolderEntry &file : batch::pictureFiles(filepath::Path::fromText(folder.filePath("pics"))))
        window << file.name.shown();
    QStringList commandLine;
    // No "out" folder exists, so the Subfolder rule leaves nothing out here.
    const convert::Sources sources = convert::collectPictures({folder.filePath("pics")}, {false, batch::Output::Subfolder, filepath::Path::fromText("out"), {}});
    for (const batch::Picture &picture : sources.pictures)
        commandLine << picture.name.shown();
    QCOMPARE(window, listed);
    QCOMPARE(commandLine, listed);
    QCOMPARE(sources.refused.size(), 0);
}

void TestConvertSources::namesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("stray");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("a.jpg") << false << "a.jpg";
    QTest::newRow("UTF-8") << QByteArray("K\xC3\xA4se \xF0\x9F\x93\xB7.jpg") << false << QString::fromUtf8("Käse 📷.jpg");
    // Rows marked stray are expected to show each byte that is not valid UTF-8 as an uppercase
    // \xNN escape.
    QTest::newRow("Latin-1") << QByteArray("K\xE4se.jpg") << true << "K\\xE4se.jpg";
    QTest::newRow("cut off sequence") << QByteArray("a\xE2\x82") << true << "a\\xE2\\x82";
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << true << "\\xC0\\xAF";
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xB3\xBF") << true << "\\xED\\xB3\\xBF";
    // Control bytes are valid UTF-8, so they are not stray, but their shown form is still escaped.
    QTest::newRow("control characters") << QByteArray("a\nb\tc\x1B") << false << "a\\nb\\tc\\x1B";
}

void TestConvertSources::namesKeepTheirBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, stray);
    QFETCH(QString, shown);
    // fromNative turns the raw name bytes into a QString that holds them all.
    const QString name = filepath::fromNative(bytes);
    QCOMPARE(filepath::holdsStrayBytes(name), stray);
    QCOMPARE(convert::shownName(name), shown);
    // The bytes come back whole, and Qt's own conversion agrees where it can.
    QCOMPARE(filepath::nativeBytes(name), bytes);
    if (!stray)
        QCOMPARE(name.toUtf8(), bytes);
}

// A test main that needs no GUI application.
QTEST_GUILESS_MAIN(TestConvertSources)
#include "tst_convertsources.moc"
