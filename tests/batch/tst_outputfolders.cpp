#include "BatchMessages.h"
#include "OutputFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include <sys/stat.h>

using batch::OutputFolder;
using batch::OutputFolders;
using filepath::Path;

namespace {

Path pathOf(const QString &text)
{
    return Path::fromNative(QFile::encodeName(text));
}

// The folder an open output folder's descriptor stands for.
std::pair<dev_t, ino_t> identityOf(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return {0, 0};
    return {status.st_dev, status.st_ino};
}

std::pair<dev_t, ino_t> identityOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {0, 0};
    return {status.st_dev, status.st_ino};
}

// Writes a file into the folder as the batch would: through what the component is handed.
bool writeInto(const OutputFolder &folder, const QByteArray &name)
{
    QFile file(QFile::decodeName(folder.entry(Path::fromNative(name)).native()));
    return file.open(QIODevice::WriteOnly) && file.write("written") == 7;
}

} // namespace

class TestOutputFolders : public QObject {
    Q_OBJECT

private slots:
    void promiseHoldsPastTheLimit_data();
    void promiseHoldsPastTheLimit();
    void callersAtOnceShareEachFolder_data();
    void callersAtOnceShareEachFolder();
};

void TestOutputFolders::promiseHoldsPastTheLimit_data()
{
    QTest::addColumn<QString>("moved");       // which folder of out/a is moved away, none when empty
    QTest::addColumn<QString>("replacement"); // what then stands at its name: link (elsewhere), folder, nothing
    QTest::addColumn<bool>("held");           // a writer holds out/a the whole time
    QTest::addColumn<QString>("othersIn");    // where the folders that push out/a past the limit are
    QTest::addColumn<bool>("usable");         // out/a, asked for again, can be written

    QTest::newRow("nothing moved: opened again, the same folder") << "" << "" << false << "out" << true;
    QTest::newRow("folder moved, a link in its place") << "out/a" << "link" << false << "out" << false;
    QTest::newRow("folder moved, another folder in its place") << "out/a" << "folder" << false << "out" << false;
    QTest::newRow("folder moved, nothing in its place: not made again")
        << "out/a" << "nothing" << false << "out" << false;
    QTest::newRow("parent moved while kept open: reached through it") << "out" << "link" << false << "out" << true;
    QTest::newRow("parent moved after being let go, a link in its place")
        << "out" << "link" << false << "other" << false;
    QTest::newRow("parent moved after being let go, another folder in its place")
        << "out" << "folder" << false << "other" << false;
    QTest::newRow("folder moved while held: still the moved folder") << "out/a" << "link" << true << "out" << true;
    QTest::newRow("parent moved while held: still the moved folder") << "out" << "link" << true << "other" << true;
}

// More folders than the limit, so out/a is let go and asked for again after
// something was moved; whatever stands at the old name then, nothing is
// written through it, and out/a is never made a second time.
void TestOutputFolders::promiseHoldsPastTheLimit()
{
    QFETCH(QString, moved);
    QFETCH(QString, replacement);
    QFETCH(bool, held);
    QFETCH(QString, othersIn);
    QFETCH(bool, usable);

    QTemporaryDir root;
    QTemporaryDir elsewhere;
    QVERIFY(root.isValid() && elsewhere.isValid());
    const Path start = pathOf(root.path());
    const QList<Path> a{Path::fromNative("out"), Path::fromNative("a")};
    OutputFolders folders(true, 2);

    std::shared_ptr<const OutputFolder> first = folders.open(start, a, true);
    QCOMPARE(first->whyUnusable(), QString());
    const auto identity = identityOf(first->descriptor());
    QCOMPARE(identity, identityOf(root.filePath("out/a")));
    const std::weak_ptr<const OutputFolder> firstSeen = first;
    if (!held)
        first.reset();
    for (const char *other : {"b", "c", "d", "e"})
        QCOMPARE(folders.open(start, {pathOf(othersIn), Path::fromNative(other)}, true)->whyUnusable(),
                 QString());
    QCOMPARE(firstSeen.expired(), !held); // let go past the limit unless a writer holds it

    QString movedTo;
    if (!moved.isEmpty()) {
        movedTo = root.filePath("moved");
        QVERIFY(QDir().rename(root.filePath(moved), movedTo));
        const QByteArray name = QFile::encodeName(root.filePath(moved));
        if (replacement == "link")
            QVERIFY(::symlink(QFile::encodeName(elsewhere.path()).constData(), name.constData()) == 0);
        else if (replacement == "folder")
            QVERIFY(::mkdir(name.constData(), 0777) == 0);
    }

    const std::shared_ptr<const OutputFolder> again = folders.open(start, a, true);
    QCOMPARE(again->path(), start / Path::fromNative("out") / Path::fromNative("a"));
    if (usable) {
        QCOMPARE(again->whyUnusable(), QString());
        QCOMPARE(identityOf(again->descriptor()), identity);
        QVERIFY(writeInto(*again, "picture.jpg"));
        const QString landed = moved.isEmpty()        ? root.filePath("out/a/picture.jpg")
                               : moved == "out/a"     ? movedTo + "/picture.jpg"
                                                      : movedTo + "/a/picture.jpg";
        QVERIFY2(QFile::exists(landed), qPrintable(landed));
    } else {
        QCOMPARE(again->descriptor(), -1);
        QCOMPARE(again->whyUnusable(), batch::messages::outputFolderNotWritable(again->path().shown(),
                                                                               batch::messages::changedWhileOpened()));
        // The same answer afterwards: the folder is not looked for again.
        QCOMPARE(folders.open(start, a, true), again);
    }
    // Nothing made or written in what stands at the old name since.
    const auto contents = [](const QString &folder) {
        return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    };
    QCOMPARE(contents(elsewhere.path()), QStringList());
    if (replacement == "folder")
        QCOMPARE(contents(root.filePath(moved)), QStringList());
    if (replacement == "nothing")
        QVERIFY(!QFileInfo::exists(root.filePath(moved)));
}

void TestOutputFolders::callersAtOnceShareEachFolder_data()
{
    QTest::addColumn<int>("mostKeptOpen");
    QTest::newRow("all kept open") << 256;
    QTest::newRow("fewer kept open than there are folders") << 5;
}

// Several workers asking for the same folders in different orders: each
// folder is made once and every caller gets it; while it is kept open they
// share the one open folder (past the limit one may be opened again).
void TestOutputFolders::callersAtOnceShareEachFolder()
{
    QFETCH(int, mostKeptOpen);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const Path start = pathOf(root.path());
    constexpr int kFolders = 24;
    constexpr int kCallers = 6;
    OutputFolders folders(true, mostKeptOpen);
    const bool allKeptOpen = mostKeptOpen >= 2 + 4 + kFolders; // start, out, out/0..3 and the folders

    struct Asked {
        QString why;
        std::pair<dev_t, ino_t> identity;
        std::shared_ptr<const OutputFolder> folder; // kept only when all are kept open anyway
    };
    std::vector<std::vector<Asked>> asked(kCallers, std::vector<Asked>(kFolders));
    std::vector<std::thread> callers;
    for (int caller = 0; caller < kCallers; ++caller) {
        callers.emplace_back([&, caller] {
            std::vector<int> order(kFolders);
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), std::mt19937(caller));
            for (const int index : order) {
                const QList<Path> names{Path::fromNative("out"), Path::fromNative(QByteArray::number(index % 4)),
                                        Path::fromNative(QByteArray::number(index))};
                const std::shared_ptr<const OutputFolder> folder = folders.open(start, names, true);
                asked[caller][index] = {folder->whyUnusable(), identityOf(folder->descriptor()),
                                        allKeptOpen ? folder : nullptr};
            }
        });
    }
    for (std::thread &caller : callers)
        caller.join();

    for (int index = 0; index < kFolders; ++index) {
        const auto made = identityOf(root.filePath(QStringLiteral("out/%1/%2").arg(index % 4).arg(index)));
        QVERIFY(made.second != 0);
        for (int caller = 0; caller < kCallers; ++caller) {
            QCOMPARE(asked[caller][index].why, QString());
            QCOMPARE(asked[caller][index].identity, made);
            QCOMPARE(asked[caller][index].folder, asked[0][index].folder);
        }
    }
    const QList<Path> kept{Path::fromNative("out"), Path::fromNative("3"), Path::fromNative("23")};
    QCOMPARE(folders.open(start, kept, true), folders.open(start, kept, true));
}

QTEST_GUILESS_MAIN(TestOutputFolders)
#include "tst_outputfolders.moc"
