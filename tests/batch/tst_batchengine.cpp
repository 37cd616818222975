#include "BatchEngine.h"
#include "FakeImaging.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

using batch::Told;
using filepath::Path;
using Kind = batch::Told::Kind;

namespace {

// What the engine told, in order, and how it ended.
class RecordingListener : public batch::Listener {
public:
    struct Entry {
        int index;
        Kind kind;
        QString destination;
        QSize newSize;
        QString reason;
        Told::LeftOutBecause leftOutBecause;
        bool replacesExisting;
    };
    QList<Entry> told;
    QStringList begun; // the pictures named as begun, in order
    std::optional<batch::End> end;
    batch::Counts lastCounts;
    int depth = 0;     // tell() calls inside each other now
    int deepest = 0;   // the most inside each other at once
    int insideAtEnd = -1; // component calls still inside when the engine ended
    std::shared_ptr<ImagingLog> log;
    // Runs inside tell(), after the picture is recorded.
    std::function<void(const Told &)> onTell;

    void tell(const Told &t, const batch::Counts &counts) override
    {
        deepest = qMax(deepest, ++depth);
        told.append({t.index, t.kind, t.destination.text(), t.newSize, t.reason, t.leftOutBecause, t.replacesExisting});
        lastCounts = counts;
        if (onTell)
            onTell(t);
        --depth;
    }
    void working(const batch::Picture &picture) override { begun << picture.name.text(); }
    void ended(batch::End how, const batch::Counts &counts) override
    {
        end = how;
        lastCounts = counts;
        if (log) {
            std::lock_guard locker(log->lock);
            insideAtEnd = log->inside;
        }
    }
    // "index kind reason" of every picture told: what a run tells, to compare two runs.
    QStringList outcomes() const
    {
        QStringList lines;
        for (const Entry &entry : told)
            lines << QStringLiteral("%1 %2 %3 %4").arg(entry.index).arg(int(entry.kind)).arg(entry.destination, entry.reason);
        return lines;
    }
    QList<int> indexes() const
    {
        QList<int> list;
        for (const Entry &entry : told)
            list << entry.index;
        return list;
    }
};

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString pictureName(int index)
{
    return QStringLiteral("p%1.bmp").arg(index);
}

// A path as a test names it.
Path path(const QString &text)
{
    return Path::fromText(text);
}

batch::Picture pictureAt(const QString &root, const QString &below, const QString &name)
{
    return {path(root), path(below), path(name)};
}

} // namespace

class TestBatchEngine : public QObject {
    Q_OBJECT
private slots:
    void init();

    void toldInListOrderWhileLaterOnesFinishFirst_data();
    void toldInListOrderWhileLaterOnesFinishFirst();
    void waitsForEachTellBeforeTheNext();
    void stopFinishesOnlyWhatIsConverting();
    void anEndingOutcomeStartsNothingMore_data();
    void anEndingOutcomeStartsNothingMore();
    void destinationsKeepTheFolderStructure_data();
    void destinationsKeepTheFolderStructure();
    void dryRunConvertsAndMakesNothing();
    void metadataIsSetByItsDispatchIdentifier();
    void outputFolderSwappedDuringTheBatch_data();
    void outputFolderSwappedDuringTheBatch();
    void pictureFolderSwappedAfterTheWalk_data();
    void pictureFolderSwappedAfterTheWalk();
    void linkAtTheSubfolderName_data();
    void linkAtTheSubfolderName();
    void collisions_data();
    void collisions();
    void aFailedFirstLeavesTheNameFree();
    void dryRunTellsWhatTheRealRunDoes();
    void dryRunWithoutTheComponentsCheck();
    void aLimitInBytesGoesToConvertWithinEx();
    void keepExisting_data();
    void keepExisting();
    void noOutputReplacesAPictureOfTheRun_data();
    void noOutputReplacesAPictureOfTheRun();
    void longEdge_data();
    void longEdge();
    void failureTextsNameTheRealFolder();
    void measuringIsOffTheEngineThread();

private:
    // The helpers return whether they succeeded and the test checks it at the
    // call (QVERIFY), so a failure names the test and its row and ends it.
    // Writes count 64 x 48 pictures p0.bmp ... into folder.
    [[nodiscard]] static bool writePictures(const QString &folder, int count);
    // Runs the engine over pictures in root until it ends.
    [[nodiscard]] bool run(const QList<batch::Picture> &pictures, const batch::Rules &rules, batch::Tuning tuning = {});
    QList<batch::Picture> picturesIn(const QString &root, int count) const;

    std::shared_ptr<ImagingLog> m_log;
    std::unique_ptr<RecordingListener> m_listener;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestBatchEngine::init()
{
    m_log = std::make_shared<ImagingLog>();
    m_listener = std::make_unique<RecordingListener>();
    m_listener->log = m_log;
    m_folder = std::make_unique<QTemporaryDir>();
}

bool TestBatchEngine::writePictures(const QString &folder, int count)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    for (int index = 0; index < count; ++index) {
        const QString path = QDir(folder).filePath(pictureName(index));
        if (!image.save(path, "BMP")) {
            qWarning("cannot write %s", qPrintable(path));
            return false;
        }
    }
    return true;
}

QList<batch::Picture> TestBatchEngine::picturesIn(const QString &root, int count) const
{
    QList<batch::Picture> pictures;
    for (int index = 0; index < count; ++index)
        pictures.append(pictureAt(root, QString(), pictureName(index)));
    return pictures;
}

bool TestBatchEngine::run(const QList<batch::Picture> &pictures, const batch::Rules &rules, batch::Tuning tuning)
{
    com::Created component = batch::createImagingComponent(fakeImaging(m_log));
    if (!component) {
        qWarning("no component: %s", qPrintable(component.error));
        return false;
    }
    batch::Engine engine(pictures, rules, std::move(component.object), *m_listener, tuning);
    engine.start();
    if (!QTest::qWaitFor([&engine] { return engine.hasEnded(); }, 60000)) {
        qWarning("the batch did not end within a minute");
        return false;
    }
    return true;
}

void TestBatchEngine::toldInListOrderWhileLaterOnesFinishFirst_data()
{
    QTest::addColumn<int>("workers");
    QTest::newRow("two workers") << 2;
    QTest::newRow("three workers") << 3;
}

// The first picture is slow: it returns only once the last has returned. The
// other workers meanwhile take every later picture, so its call can end at
// all; a batch that let a worker wait for the first to be told would leave
// it waiting in vain.
void TestBatchEngine::toldInListOrderWhileLaterOnesFinishFirst()
{
    QFETCH(int, workers);
    const int count = 7;
    QVERIFY(writePictures(m_folder->path(), count));
    m_log->beginsAfter = {{pictureName(0), pictureName(count - 1)}};
    m_log->failureTexts = {{pictureName(2), "p2 is broken."}};
    batch::Rules rules;
    rules.width = 32;

    QVERIFY(run(picturesIn(m_folder->path(), count), rules, {workers, 0}));

    QCOMPARE(m_listener->indexes(), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    QCOMPARE(m_listener->told.at(0).kind, Kind::Converted);
    QCOMPARE(m_listener->told.at(2).kind, Kind::Failed);
    QCOMPARE(m_listener->told.at(2).reason, QStringLiteral("p2 is broken."));
    QCOMPARE(m_listener->end, batch::End::Walked);
    QCOMPARE(m_listener->lastCounts.converted, count - 1);
    QCOMPARE(m_listener->lastCounts.failed, 1);
    // Every picture had begun, and every other had returned, before the first returned.
    const QStringList events = m_log->eventsSoFar();
    QVERIFY2(events.indexOf("+" + pictureName(count - 1)) < events.indexOf("-" + pictureName(0)),
             qPrintable(events.join(' ')));
    QCOMPARE(m_log->begunCount(), count);
    QVERIFY(m_log->mostAtOnce <= workers);
    QCOMPARE(m_listener->insideAtEnd, 0);
    QVERIFY(m_log->lastInstance.expired());
}

// The listener keeps a modal box open (its own event loop) for each failure
// until every conversion has returned: nothing else is told meanwhile.
void TestBatchEngine::waitsForEachTellBeforeTheNext()
{
    const int count = 6;
    QVERIFY(writePictures(m_folder->path(), count));
    m_log->failureTexts = {{pictureName(1), "p1 is broken."}, {pictureName(3), "p3 is broken."}};
    QList<int> endedWhileOpen;
    m_listener->onTell = [&](const Told &told) {
        if (told.kind != Kind::Failed)
            return;
        const QDeadlineTimer deadline(30000);
        while (m_log->endedCount() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        endedWhileOpen << m_log->endedCount();
    };
    batch::Rules rules;
    rules.width = 32;

    QVERIFY(run(picturesIn(m_folder->path(), count), rules, {2, 0}));

    QCOMPARE(m_listener->deepest, 1);
    // The workers went on while the first box was open.
    QCOMPARE(endedWhileOpen, (QList<int>{count, count}));
    QCOMPARE(m_listener->indexes(), (QList<int>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(m_listener->told.at(1).kind, Kind::Failed);
    QCOMPARE(m_listener->told.at(3).kind, Kind::Failed);
    QCOMPARE(m_listener->lastCounts.converted, 4);
}

// Whatever was converting when the batch stopped is finished and told; no
// picture begins afterwards.
void TestBatchEngine::stopFinishesOnlyWhatIsConverting()
{
    const int count = 12;
    QVERIFY(writePictures(m_folder->path(), count));
    com::Created component = batch::createImagingComponent(fakeImaging(m_log));
    batch::Rules rules;
    rules.width = 32;
    batch::Engine engine(picturesIn(m_folder->path(), count), rules, std::move(component.object), *m_listener,
                         {2, 0});
    // From the third picture on every call waits until the batch has stopped, so
    // the workers cannot run ahead of the stop.
    std::mutex gate;
    std::condition_variable opened;
    bool stopped = false;
    m_log->duringCall = [&](const QString &picture) {
        if (picture == pictureName(0) || picture == pictureName(1))
            return;
        std::unique_lock locker(gate);
        opened.wait(locker, [&stopped] { return stopped; });
    };
    m_listener->onTell = [&](const Told &told) {
        if (told.index != 1)
            return;
        engine.stop();
        std::lock_guard locker(gate);
        stopped = true;
        opened.notify_all();
    };
    engine.start();
    QTRY_VERIFY_WITH_TIMEOUT(engine.hasEnded(), 60000);

    QCOMPARE(m_listener->end, batch::End::Stopped);
    // Every picture begun was finished and told, in list order; the rest never began.
    const int begun = m_log->begunCount();
    QVERIFY2(begun < count, qPrintable(m_log->eventsSoFar().join(' ')));
    QCOMPARE(m_listener->told.size(), begun);
    QCOMPARE(m_listener->told.last().index, begun - 1);
    QCOMPARE(m_listener->lastCounts.converted, begun);
    QCOMPARE(QDir(m_folder->path()).entryList({"*_Resized.jpg"}).size(), begun);
    QCOMPARE(m_listener->insideAtEnd, 0);
}

void TestBatchEngine::anEndingOutcomeStartsNothingMore_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("ending"); // the index told last
    QTest::addColumn<int>("kind");
    QTest::newRow("the component raises") << "raise" << 2 << int(Kind::Raised);
    QTest::newRow("no folder chosen") << "into" << 0 << int(Kind::NoFolderChosen);
    QTest::newRow("output folder is a file") << "file" << 0 << int(Kind::OutputFolderUnusable);
    QTest::newRow("output would replace the picture") << "same" << 0 << int(Kind::WouldReplaceSource);
}

void TestBatchEngine::anEndingOutcomeStartsNothingMore()
{
    QFETCH(QString, cause);
    QFETCH(int, ending);
    QFETCH(int, kind);
    const int count = 6;
    QVERIFY(writePictures(m_folder->path(), count));
    batch::Rules rules;
    rules.width = 32;
    if (cause == "raise") {
        m_log->raised = {{pictureName(2), "The disk is full."}};
    } else if (cause == "into") {
        rules.output = batch::Output::IntoFolder;
    } else if (cause == "file") {
        rules.output = batch::Output::IntoFolder;
        rules.intoFolder = path(m_folder->filePath(pictureName(5)));
    } else {
        rules.output = batch::Output::Subfolder; // no name: the picture folder itself
    }
    QVERIFY(run(picturesIn(m_folder->path(), count), rules, {2, 0}));

    QCOMPARE(m_listener->end, batch::End::Failed);
    QCOMPARE(m_listener->told.last().index, ending);
    QCOMPARE(int(m_listener->told.last().kind), kind);
    QVERIFY(!m_listener->told.last().reason.isEmpty() || kind == int(Kind::NoFolderChosen));
    // A cause found before converting holds for every picture: none was begun.
    if (cause != "raise")
        QCOMPARE(m_log->begunCount(), 0);
    QCOMPARE(m_listener->insideAtEnd, 0);
    QVERIFY(m_log->lastInstance.expired());
}

void TestBatchEngine::destinationsKeepTheFolderStructure_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QString>("expected"); // of root/a/b/p0.bmp, below root
    QTest::newRow("beside") << int(batch::Output::Beside) << "a/b/p0_Resized.jpg";
    QTest::newRow("subfolder") << int(batch::Output::Subfolder) << "klein/a/b/p0.bmp";
    QTest::newRow("into a folder") << int(batch::Output::IntoFolder) << "out/a/b/p0.bmp";
}

void TestBatchEngine::destinationsKeepTheFolderStructure()
{
    QFETCH(int, output);
    QFETCH(QString, expected);
    const QString root = m_folder->path();
    QVERIFY(QDir(root).mkpath("a/b"));
    QVERIFY(QDir(root).mkdir("out"));
    QVERIFY(writePictures(root + "/a/b", 1));
    batch::Rules rules;
    rules.width = 32;
    rules.output = batch::Output(output);
    rules.subfolderName = path("klein");
    rules.intoFolder = path(root + "/out");

    QVERIFY(run({pictureAt(root, "a/b", pictureName(0))}, rules));

    QCOMPARE(m_listener->told.size(), 1);
    QCOMPARE(m_listener->told.first().kind, Kind::Converted);
    QCOMPARE(m_listener->told.first().destination, root + "/" + expected);
    QVERIFY(QFile::exists(root + "/" + expected));
}

void TestBatchEngine::dryRunConvertsAndMakesNothing()
{
    QVERIFY(writePictures(m_folder->path(), 2));
    batch::Rules rules;
    rules.width = 32;
    rules.output = batch::Output::Subfolder;
    rules.subfolderName = path("klein");
    rules.dryRun = true;

    QVERIFY(run(picturesIn(m_folder->path(), 2), rules));

    QCOMPARE(m_log->callCount(), 0);
    QCOMPARE(m_listener->end, batch::End::Walked);
    QCOMPARE(m_listener->told.size(), 2);
    QCOMPARE(m_listener->told.at(1).destination, m_folder->path() + "/klein/p1.bmp");
    QCOMPARE(m_listener->told.at(1).newSize, QSize(32, 24));
    QVERIFY(!QFileInfo::exists(m_folder->filePath("klein")));
    // The component's check judged what the real run would make first: the subfolder in the picture folder.
    QCOMPARE(m_log->checks.size(), 2);
    QCOMPARE(m_log->checks.first().destination, m_folder->path() + "/klein");
}

void TestBatchEngine::metadataIsSetByItsDispatchIdentifier()
{
    com::Created component = batch::createImagingComponent(fakeImaging(m_log));
    QVERIFY(batch::setMetadata(component.object, jangraphics::WithoutLocation).isEmpty());
    QCOMPARE(m_log->metadataSet, QVariantList{QVariant::fromValue(qint32(jangraphics::WithoutLocation))});
    m_log->knowsMetadata = false;
    QCOMPARE(batch::setMetadata(component.object, jangraphics::ColourProfileOnly),
             QStringLiteral("The component has no such member."));
}

void TestBatchEngine::outputFolderSwappedDuringTheBatch_data()
{
    QTest::addColumn<int>("output");
    QTest::newRow("subfolder") << int(batch::Output::Subfolder);
    QTest::newRow("chosen folder") << int(batch::Output::IntoFolder);
}

// While the first picture converts, the output folder is renamed away and a
// link to another folder takes its name: every output still goes into the
// folder the batch opened.
void TestBatchEngine::outputFolderSwappedDuringTheBatch()
{
    QFETCH(int, output);
    const QString root = m_folder->path();
    const int count = 5;
    QVERIFY(writePictures(root, count));
    QTemporaryDir elsewhere;
    QVERIFY(QDir(root).mkdir("out"));
    const QString folder = root + (output == int(batch::Output::Subfolder) ? "/klein" : "/out");
    // On a worker: no QVERIFY there; the test checks the swap once the batch has ended.
    std::atomic<bool> swapped = false;
    m_log->duringCall = [&](const QString &picture) {
        if (picture == pictureName(0))
            swapped = QFile::rename(folder, folder + ".moved") && QFile::link(elsewhere.path(), folder);
    };
    m_log->beginsAfter = {{pictureName(1), pictureName(0)}};
    batch::Rules rules;
    rules.width = 32;
    rules.output = batch::Output(output);
    rules.subfolderName = path("klein");
    rules.intoFolder = path(root + "/out");

    QVERIFY(run(picturesIn(root, count), rules, {2, 0}));

    QVERIFY(swapped);
    QCOMPARE(m_listener->lastCounts.converted, count);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{});
    QCOMPARE(QDir(folder + ".moved").entryList(QDir::Files).size(), count);
    // What the user reads names the folder as they know it.
    QCOMPARE(m_listener->told.last().destination, folder + "/" + pictureName(count - 1));
}

void TestBatchEngine::pictureFolderSwappedAfterTheWalk_data()
{
    QTest::addColumn<bool>("duringTheBatch");
    QTest::addColumn<bool>("given"); // the folder swapped is the one the run was given, not one below it
    QTest::newRow("before the batch") << false << false;
    QTest::newRow("while the first picture converts") << true << false;
    // Before the batch it would be taken as given, as any path given is.
    QTest::newRow("the folder given, while the first picture converts") << true << true;
}

// The walk found root/sub; then sub is renamed away and a link to a private
// folder with pictures of the same names takes its place. Nothing of the
// private folder is read: the pictures are opened below the folder the run
// was given, never through a link.
void TestBatchEngine::pictureFolderSwappedAfterTheWalk()
{
    QFETCH(bool, duringTheBatch);
    QFETCH(bool, given);
    const QString root = m_folder->path();
    const int count = 4;
    QVERIFY(QDir(root).mkdir("sub"));
    QVERIFY(writePictures(root + "/sub", count));
    QTemporaryDir secret;
    QImage other(128, 32, QImage::Format_RGB32);
    other.fill(Qt::red);
    for (int index = 0; index < count; ++index)
        QVERIFY(other.save(QDir(secret.path()).filePath(pictureName(index)), "BMP"));
    const auto swap = [&] {
        return QFile::rename(root + "/sub", root + "/sub.moved") && QFile::link(secret.path(), root + "/sub");
    };
    // During the batch the swap runs on a worker: no QVERIFY there; the test
    // checks it once the batch has ended.
    std::atomic<bool> swapped = false;
    if (duringTheBatch) {
        m_log->duringCall = [&](const QString &picture) {
            if (picture == pictureName(0))
                swapped = swap();
        };
    } else {
        swapped = swap();
        QVERIFY(swapped);
    }
    QList<batch::Picture> pictures;
    for (int index = 0; index < count; ++index)
        pictures.append(given ? pictureAt(root + "/sub", QString(), pictureName(index))
                              : pictureAt(root, "sub", pictureName(index)));
    batch::Rules rules;
    rules.width = 32;
    rules.output = batch::Output::IntoFolder;
    rules.intoFolder = path(root + "/out");
    QVERIFY(QDir(root).mkdir("out"));

    QVERIFY(run(pictures, rules, {1, 0}));

    QVERIFY(swapped);
    QCOMPARE(m_listener->told.size(), count);
    for (const RecordingListener::Entry &told : m_listener->told) {
        if (told.kind == Kind::Converted)
            QCOMPARE(told.newSize, QSize(32, 24)); // measured from the picture of the tree, not the other
        else
            QVERIFY2(told.reason.contains("replaced by a link"), qPrintable(told.reason));
    }
    std::lock_guard locker(m_log->lock);
    for (const ImagingLog::Call &call : m_log->calls)
        QVERIFY2(!call.source.startsWith(secret.path()), qPrintable(call.source));
    if (!duringTheBatch)
        QCOMPARE(m_log->calls.size(), 0);
}

void TestBatchEngine::linkAtTheSubfolderName_data()
{
    QTest::addColumn<int>("linkOwner");   // -1: the user running the batch
    QTest::addColumn<int>("folderOwner"); // of the picture folder; -1: the user running the batch
    QTest::addColumn<bool>("followed");
    QTest::newRow("the user's own link") << -1 << -1 << true;
    QTest::newRow("another user's link") << 65534 << -1 << false;
    // The folder's owner could otherwise steer the writes of a run another user makes.
    QTest::newRow("the picture folder's owner's link") << 65534 << 65534 << false;
}

void TestBatchEngine::linkAtTheSubfolderName()
{
    QFETCH(int, linkOwner);
    QFETCH(int, folderOwner);
    QFETCH(bool, followed);
    if ((linkOwner >= 0 || folderOwner >= 0) && ::geteuid() != 0)
        QSKIP("Only root can give a link to another user.");
    const QString root = m_folder->path();
    QVERIFY(writePictures(root, 2));
    QTemporaryDir target;
    QVERIFY(QFile::link(target.path(), root + "/klein"));
    if (linkOwner >= 0)
        QCOMPARE(::lchown(QFile::encodeName(root + "/klein").constData(), uid_t(linkOwner), gid_t(-1)), 0);
    if (folderOwner >= 0)
        QCOMPARE(::chown(QFile::encodeName(root).constData(), uid_t(folderOwner), gid_t(-1)), 0);
    batch::Rules rules;
    rules.width = 32;
    rules.output = batch::Output::Subfolder;
    rules.subfolderName = path("klein");

    QVERIFY(run(picturesIn(root, 2), rules));

    if (followed) {
        QCOMPARE(m_listener->end, batch::End::Walked);
        QCOMPARE(QDir(target.path()).entryList(QDir::Files).size(), 2);
    } else {
        QCOMPARE(m_listener->end, batch::End::Failed);
        QCOMPARE(m_listener->told.size(), 1);
        QCOMPARE(m_listener->told.first().kind, Kind::OutputFolderUnusable);
        const QString reason = m_listener->told.first().reason;
        QVERIFY2(reason.contains(root + "/klein") && reason.contains("link"), qPrintable(reason));
        QCOMPARE(m_log->callCount(), 0);
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{});
    }
}

void TestBatchEngine::collisions_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QStringList>("pictures"); // below the folder; "d1/x.bmp" is a picture of the run's root d1
    QTest::addColumn<QStringList>("kinds");    // C converted, F failed
    QTest::newRow("one folder, beside") << int(batch::Output::Beside) << QStringList{"y.jpg", "y.gif", "y.bmp", "z.bmp"}
                                        << QStringList{"C", "F", "F", "C"};
    QTest::newRow("two folders into one") << int(batch::Output::IntoFolder)
                                          << QStringList{"d1/x.bmp", "d1/w.bmp", "d2/x.bmp"}
                                          << QStringList{"C", "C", "F"};
}

// A later picture never replaces what an earlier one of the same run made; its
// failure names the picture that made it.
void TestBatchEngine::collisions()
{
    QFETCH(int, output);
    QFETCH(QStringList, pictures);
    QFETCH(QStringList, kinds);
    const QString base = m_folder->path();
    QVERIFY(QDir(base).mkdir("out"));
    QList<batch::Picture> run_;
    for (const QString &name : pictures) {
        const QString folder = name.contains('/') ? base + "/" + name.section('/', 0, 0) : base;
        QVERIFY(QDir().mkpath(folder));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(folder + "/" + name.section('/', -1), "BMP"));
        run_.append(pictureAt(folder, QString(), name.section('/', -1)));
    }
    batch::Rules rules;
    rules.width = 32;
    rules.output = batch::Output(output);
    rules.intoFolder = path(base + "/out");

    QVERIFY(run(run_, rules, {3, 0}));

    QStringList told;
    for (const RecordingListener::Entry &entry : m_listener->told)
        told << (entry.kind == Kind::Converted ? "C" : entry.kind == Kind::Failed ? "F" : "?");
    QCOMPARE(told, kinds);
    const RecordingListener::Entry &failed = m_listener->told.at(kinds.indexOf("F"));
    const QString firstSource = run_.first().source().shown();
    QVERIFY2(failed.reason.contains("\"" + firstSource + "\"") && failed.reason.contains(failed.destination),
             qPrintable(failed.reason));
    // The output is the first picture's.
    QCOMPARE(m_log->callCount(), int(kinds.count("C")));
}

// An earlier picture that fails makes nothing: the later one to the same name is converted.
void TestBatchEngine::aFailedFirstLeavesTheNameFree()
{
    const QString root = m_folder->path();
    for (const char *name : {"y.jpg", "y.gif"}) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(root + "/" + name, "BMP"));
    }
    m_log->failureTexts = {{"y.jpg", "y.jpg is damaged."}};
    batch::Rules rules;
    rules.width = 32;

    QVERIFY(run({pictureAt(root, {}, "y.jpg"), pictureAt(root, {}, "y.gif")}, rules, {2, 0}));

    QCOMPARE(m_listener->told.at(0).kind, Kind::Failed);
    QCOMPARE(m_listener->told.at(1).kind, Kind::Converted);
    QCOMPARE(m_log->calledPictures().size(), 2);
}

// One table of pictures, run dry and for real: the same outcomes, counts and end.
void TestBatchEngine::dryRunTellsWhatTheRealRunDoes()
{
    const QString root = m_folder->path();
    QVERIFY(writePictures(root, 4));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(root + "/p0.gif", "BMP")); // meets p0.bmp's output
    QVERIFY(image.scaled(10, 10).save(root + "/small.bmp", "BMP")); // left out
    QVERIFY(writeFile(root + "/broken.bmp", "no picture"));
    m_log->refusals = {{"p1.bmp", "The new height 0 is not a size."}, {"p3.bmp", "Over the megapixel limit."}};
    QList<batch::Picture> pictures = picturesIn(root, 4);
    for (const char *name : {"p0.gif", "small.bmp", "broken.bmp"})
        pictures.append(pictureAt(root, {}, QString::fromLatin1(name)));
    batch::Rules rules;
    rules.width = 32;
    rules.skipSmaller = true;

    rules.dryRun = true;
    QVERIFY(run(pictures, rules, {2, 0}));
    const QStringList dry = m_listener->outcomes();
    const batch::Counts dryCounts = m_listener->lastCounts;
    const std::optional<batch::End> dryEnd = m_listener->end;
    QCOMPARE(m_log->callCount(), 0);
    QCOMPARE(QDir(root).entryList({"*_Resized.jpg"}), QStringList{});
    QCOMPARE(m_log->checkedPictures().size(), 4); // the pictures not left out before the component

    m_listener = std::make_unique<RecordingListener>();
    rules.dryRun = false;
    QVERIFY(run(pictures, rules, {2, 0}));

    QCOMPARE(m_listener->outcomes(), dry);
    QCOMPARE(m_listener->lastCounts.converted, dryCounts.converted);
    QCOMPARE(m_listener->lastCounts.failed, dryCounts.failed);
    QCOMPARE(m_listener->lastCounts.leftOut, dryCounts.leftOut);
    QCOMPARE(m_listener->end, dryEnd);
    QCOMPARE(dryCounts.converted, 2);
    QCOMPARE(dryCounts.failed, 4);
    QCOMPARE(dryCounts.leftOut, 1);
    // The check had the arguments the conversion gets.
    QCOMPARE(m_log->checks.first().args.mid(2), m_log->argsFor(pictureName(0)).mid(2));
}

// Nothing can be promised without the component's check.
void TestBatchEngine::dryRunWithoutTheComponentsCheck()
{
    QVERIFY(writePictures(m_folder->path(), 2));
    m_log->knowsCheck = false;
    batch::Rules rules;
    rules.width = 32;
    rules.dryRun = true;

    QVERIFY(run(picturesIn(m_folder->path(), 2), rules));

    QCOMPARE(m_listener->end, batch::End::Failed);
    QCOMPARE(m_listener->told.first().kind, Kind::Raised);
    QVERIFY2(m_listener->told.first().reason.contains("CheckEx"), qPrintable(m_listener->told.first().reason));
}

// With a limit each picture goes to ConvertWithinEx, and what it chose is told;
// a component without it ends the batch, naming the method.
void TestBatchEngine::aLimitInBytesGoesToConvertWithinEx()
{
    QVERIFY(writePictures(m_folder->path(), 2));
    batch::Rules rules;
    rules.width = 32;
    rules.maxBytes = 1000;
    QList<Told> told;
    m_listener->onTell = [&told](const Told &t) { told << t; };

    m_log->knowsWithin = true;
    QVERIFY(run(picturesIn(m_folder->path(), 2), rules));
    QCOMPARE(m_listener->end, batch::End::Walked);
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.first().kind, Kind::Converted);
    QCOMPARE(told.first().quality, 42);
    QCOMPARE(told.first().bytesOut, qint64(4321));
    QCOMPARE(told.first().writtenSize, QSize(32, 24));
    QCOMPARE(told.first().bytesIn, QFileInfo(m_folder->filePath("p0.bmp")).size());
    QVERIFY(told.first().milliseconds >= 0);
    const QVariantList args = m_log->calls.first().args;
    QCOMPARE(args.size(), 8);
    QCOMPARE(args.at(6).toLongLong(), qint64(1000));

    told.clear();
    m_log->knowsWithin = false;
    m_listener = std::make_unique<RecordingListener>();
    m_listener->log = m_log;
    m_listener->onTell = [&told](const Told &t) { told << t; };
    QVERIFY(run(picturesIn(m_folder->path(), 2), rules));
    QCOMPARE(m_listener->end, batch::End::Failed);
    QCOMPARE(told.first().kind, Kind::Raised);
    QVERIFY2(told.first().reason.contains("ConvertWithinEx"), qPrintable(told.first().reason));
}

void TestBatchEngine::noOutputReplacesAPictureOfTheRun_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QStringList>("names"); // pictures of the run, in list order
    QTest::addColumn<QString>("hardLink");  // "name -> picture": a second name of a picture of the run
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<bool>("listed"); // the identities come from the listing, as the window and the walk give them
    QTest::addColumn<int>("failing"); // the picture whose output would take the other's place
    // The window lists x_Resized.jpg among the pictures: x.jpg's output takes its name.
    QTest::newRow("beside, an output's name is a later picture")
        << int(batch::Output::Beside) << QStringList{"x.jpg", "x_Resized.jpg"} << QString() << false << true << 0;
    QTest::newRow("the same, run dry") << int(batch::Output::Beside) << QStringList{"x.jpg", "x_Resized.jpg"}
                                       << QString() << true << true << 0;
    QTest::newRow("into, a hard link to a later picture at the output's name")
        << int(batch::Output::IntoFolder) << QStringList{"p0.bmp", "p1.bmp"} << "out/p0.bmp -> p1.bmp" << false
        << true << 0;
    QTest::newRow("into, a hard link to an earlier picture, known as it was opened")
        << int(batch::Output::IntoFolder) << QStringList{"p0.bmp", "p1.bmp"} << "out/p1.bmp -> p0.bmp" << false
        << false << 1;
}

// No original is replaced by an output of its own run, whichever picture of
// the run stands at the output's name: that picture's output fails, naming
// both, and the picture is left as it was.
void TestBatchEngine::noOutputReplacesAPictureOfTheRun()
{
    QFETCH(int, output);
    QFETCH(QStringList, names);
    QFETCH(QString, hardLink);
    QFETCH(bool, dryRun);
    QFETCH(bool, listed);
    QFETCH(int, failing);
    const QString root = m_folder->path();
    QVERIFY(QDir(root).mkdir("out"));
    QList<batch::Picture> pictures;
    for (const QString &name : names) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(root + "/" + name, "BMP"));
        batch::Picture picture = pictureAt(root, {}, name);
        struct stat status {};
        QCOMPARE(::stat(picture.source().c_str(), &status), 0);
        if (listed) {
            picture.device = status.st_dev;
            picture.inode = status.st_ino;
        }
        pictures.append(picture);
    }
    QString standsAt = names.at(0).chopped(4) + "_Resized.jpg"; // the name a picture of the run has
    QString replaced = names.at(1);
    if (!hardLink.isEmpty()) {
        standsAt = hardLink.section(" -> ", 0, 0);
        replaced = hardLink.section(" -> ", 1);
        QCOMPARE(::link(QFile::encodeName(root + "/" + replaced).constData(),
                        QFile::encodeName(root + "/" + standsAt).constData()),
                 0);
    }
    const QByteArray before = readFile(root + "/" + replaced);
    batch::Rules rules;
    rules.width = 32;
    rules.output = batch::Output(output);
    rules.intoFolder = path(root + "/out");
    rules.dryRun = dryRun;

    QVERIFY(run(pictures, rules, {2, 0}));

    QCOMPARE(m_listener->told.size(), 2);
    const RecordingListener::Entry &failed = m_listener->told.at(failing);
    const RecordingListener::Entry &other = m_listener->told.at(1 - failing);
    QCOMPARE(failed.kind, Kind::Failed);
    QCOMPARE(failed.reason, QStringLiteral("Its output \"%1\" would replace the picture \"%2\" of this run.")
                                .arg(root + "/" + standsAt, root + "/" + replaced));
    QCOMPARE(other.kind, Kind::Converted);
    QCOMPARE(readFile(root + "/" + replaced), before);
    QCOMPARE(readFile(root + "/" + standsAt), before);
}

void TestBatchEngine::keepExisting_data()
{
    QTest::addColumn<bool>("keepExisting");
    QTest::addColumn<bool>("dryRun");
    QTest::newRow("kept") << true << false;
    QTest::newRow("kept, dry run") << true << true;
    QTest::newRow("replaced") << false << false;
    QTest::newRow("replaced, dry run") << false << true;
}

void TestBatchEngine::keepExisting()
{
    QFETCH(bool, keepExisting);
    QFETCH(bool, dryRun);
    const QString root = m_folder->path();
    QVERIFY(writePictures(root, 2));
    QVERIFY(writeFile(root + "/p0_Resized.jpg", "earlier"));
    batch::Rules rules;
    rules.width = 32;
    rules.keepExisting = keepExisting;
    rules.dryRun = dryRun;

    QVERIFY(run(picturesIn(root, 2), rules));

    const RecordingListener::Entry &first = m_listener->told.at(0);
    if (keepExisting) {
        QCOMPARE(first.kind, Kind::LeftOut);
        QCOMPARE(first.leftOutBecause, Told::LeftOutBecause::OutputExists);
        QCOMPARE(first.destination, root + "/p0_Resized.jpg");
        QCOMPARE(m_listener->lastCounts.leftOut, 1);
    } else {
        QCOMPARE(first.kind, Kind::Converted);
        QVERIFY(first.replacesExisting);
    }
    QCOMPARE(m_listener->told.at(1).kind, Kind::Converted);
    QVERIFY(!m_listener->told.at(1).replacesExisting);
    QFile earlier(root + "/p0_Resized.jpg");
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray(keepExisting || dryRun ? "earlier" : "converted"));
    QCOMPARE(m_log->calledPictures(), dryRun ? QStringList{} : keepExisting ? QStringList{"p1.bmp"} : m_log->calledPictures());
}

void TestBatchEngine::longEdge_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("skipSmaller");
    QTest::addColumn<QSize>("expected"); // empty: left out
    QTest::newRow("landscape") << QSize(64, 48) << false << QSize(40, 30);
    QTest::newRow("portrait") << QSize(48, 64) << false << QSize(30, 40);
    QTest::newRow("square") << QSize(50, 50) << false << QSize(40, 40);
    QTest::newRow("portrait narrower than the length, long edge not") << QSize(30, 64) << true << QSize(19, 40);
    QTest::newRow("long edge shorter than the length") << QSize(39, 20) << true << QSize();
}

void TestBatchEngine::longEdge()
{
    QFETCH(QSize, picture);
    QFETCH(bool, skipSmaller);
    QFETCH(QSize, expected);
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(m_folder->filePath(pictureName(0)), "BMP"));
    batch::Rules rules;
    rules.width = 40;
    rules.longEdge = true;
    rules.skipSmaller = skipSmaller;
    rules.quality = 85;

    QVERIFY(run(picturesIn(m_folder->path(), 1), rules));

    if (expected.isEmpty()) {
        QCOMPARE(m_listener->told.first().kind, Kind::LeftOut);
        QCOMPARE(m_log->callCount(), 0);
        return;
    }
    const QVariantList args = m_log->argsFor(pictureName(0));
    QCOMPARE(args.value(2), QVariant(qint32(expected.width())));
    QCOMPARE(args.value(3), QVariant(qint32(expected.height())));
    QCOMPARE(args.value(5), QVariant::fromValue(qint16(85)));
}

// The component is handed a name under the open folder; a sentence of its
// that names it reaches the user with the folder's own path.
void TestBatchEngine::failureTextsNameTheRealFolder()
{
    // A name that a pattern's replacement would read as a back reference.
    const QString folder = m_folder->filePath("odd \\1 $1 name");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(writePictures(folder, 1));
    m_log->failureTexts = {{pictureName(0), "\"<destination>\" cannot be written."}};
    batch::Rules rules;
    rules.width = 32;

    QVERIFY(run(picturesIn(folder, 1), rules));

    QCOMPARE(m_listener->told.first().reason,
             "\"" + folder + "/" + pictureName(0).chopped(4) + "_Resized.jpg\" cannot be written.");
}

// Measuring a picture on a slow disk holds a worker, never the engine's
// thread: the first picture is named while it is still being measured.
void TestBatchEngine::measuringIsOffTheEngineThread()
{
    QVERIFY(writePictures(m_folder->path(), 2));
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    QList<QThread *> measuredOn;
    batch::Tuning tuning{2, 0};
    tuning.measure = [&](picture::SourceFile &file, const QString &shown) {
        {
            std::unique_lock locker(gate);
            measuredOn << QThread::currentThread();
            opened.wait(locker, [&open] { return open; });
        }
        return picture::LoadPicture(file, shown);
    };
    com::Created component = batch::createImagingComponent(fakeImaging(m_log));
    batch::Rules rules;
    rules.width = 32;
    batch::Engine engine(picturesIn(m_folder->path(), 2), rules, std::move(component.object), *m_listener, tuning);
    engine.start();

    QTRY_COMPARE(m_listener->begun, QStringList{pictureName(0)});
    QVERIFY(m_listener->told.isEmpty());
    {
        std::lock_guard locker(gate);
        open = true;
    }
    opened.notify_all();
    QTRY_VERIFY_WITH_TIMEOUT(engine.hasEnded(), 60000);

    QCOMPARE(m_listener->begun, (QStringList{pictureName(0), pictureName(1)}));
    QCOMPARE(measuredOn.size(), 2);
    for (QThread *thread : measuredOn)
        QVERIFY(thread != QThread::currentThread());
}

QTEST_GUILESS_MAIN(TestBatchEngine)
#include "tst_batchengine.moc"
