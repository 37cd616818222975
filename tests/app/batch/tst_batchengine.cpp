#include "BatchEngine.h"
#include "FakeImaging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using batch::Told;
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
    };
    QList<Entry> told;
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
        told.append({t.index, t.kind, t.destination, t.newSize, t.reason});
        lastCounts = counts;
        if (onTell)
            onTell(t);
        --depth;
    }
    void ended(batch::End how, const batch::Counts &counts) override
    {
        end = how;
        lastCounts = counts;
        if (log) {
            std::lock_guard locker(log->lock);
            insideAtEnd = log->inside;
        }
    }
    QList<int> indexes() const
    {
        QList<int> list;
        for (const Entry &entry : told)
            list << entry.index;
        return list;
    }
};

QString pictureName(int index)
{
    return QStringLiteral("p%1.bmp").arg(index);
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

private:
    // Writes count 64 x 48 pictures p0.bmp ... into folder.
    static void writePictures(const QString &folder, int count);
    // Runs the engine over pictures in root until it ends.
    void run(const QList<batch::Picture> &pictures, const batch::Rules &rules, batch::Tuning tuning = {});
    QList<batch::Picture> picturesIn(const QString &root, int count) const;

    std::shared_ptr<ImagingLog> m_log;
    std::unique_ptr<RecordingListener> m_listener;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestBatchEngine::init()
{
    m_log = std::make_shared<ImagingLog>();
    useFakeImaging(m_log);
    m_listener = std::make_unique<RecordingListener>();
    m_listener->log = m_log;
    m_folder = std::make_unique<QTemporaryDir>();
}

void TestBatchEngine::writePictures(const QString &folder, int count)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    for (int index = 0; index < count; ++index)
        QVERIFY(image.save(QDir(folder).filePath(pictureName(index)), "BMP"));
}

QList<batch::Picture> TestBatchEngine::picturesIn(const QString &root, int count) const
{
    QList<batch::Picture> pictures;
    for (int index = 0; index < count; ++index)
        pictures.append({root, QString(), pictureName(index)});
    return pictures;
}

void TestBatchEngine::run(const QList<batch::Picture> &pictures, const batch::Rules &rules, batch::Tuning tuning)
{
    com::Created component = batch::createImagingComponent();
    QVERIFY(component);
    batch::Engine engine(pictures, rules, std::move(component.object), *m_listener, tuning);
    engine.start();
    QTRY_VERIFY_WITH_TIMEOUT(engine.hasEnded(), 60000);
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
    writePictures(m_folder->path(), count);
    m_log->beginsAfter = {{pictureName(0), pictureName(count - 1)}};
    m_log->failureTexts = {{pictureName(2), "p2 is broken."}};
    batch::Rules rules;
    rules.width = 32;

    run(picturesIn(m_folder->path(), count), rules, {workers, 0});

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
    writePictures(m_folder->path(), count);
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

    run(picturesIn(m_folder->path(), count), rules, {2, 0});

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
    writePictures(m_folder->path(), count);
    com::Created component = batch::createImagingComponent();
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
    writePictures(m_folder->path(), count);
    batch::Rules rules;
    rules.width = 32;
    if (cause == "raise") {
        m_log->raised = {{pictureName(2), "The disk is full."}};
    } else if (cause == "into") {
        rules.output = batch::Output::IntoFolder;
    } else if (cause == "file") {
        rules.output = batch::Output::IntoFolder;
        rules.intoFolder = m_folder->filePath(pictureName(5));
    } else {
        rules.output = batch::Output::Subfolder; // no name: the picture folder itself
    }
    run(picturesIn(m_folder->path(), count), rules, {2, 0});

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
    writePictures(root + "/a/b", 1);
    batch::Rules rules;
    rules.width = 32;
    rules.output = batch::Output(output);
    rules.subfolderName = "klein";
    rules.intoFolder = root + "/out";

    run({{root, "a/b", pictureName(0)}}, rules);

    QCOMPARE(m_listener->told.size(), 1);
    QCOMPARE(m_listener->told.first().kind, Kind::Converted);
    QCOMPARE(m_listener->told.first().destination, root + "/" + expected);
    QVERIFY(QFile::exists(root + "/" + expected));
}

void TestBatchEngine::dryRunConvertsAndMakesNothing()
{
    writePictures(m_folder->path(), 2);
    batch::Rules rules;
    rules.width = 32;
    rules.output = batch::Output::Subfolder;
    rules.subfolderName = "klein";
    rules.dryRun = true;

    run(picturesIn(m_folder->path(), 2), rules);

    QCOMPARE(m_log->callCount(), 0);
    QCOMPARE(m_listener->end, batch::End::Walked);
    QCOMPARE(m_listener->told.size(), 2);
    QCOMPARE(m_listener->told.at(1).destination, m_folder->path() + "/klein/p1.bmp");
    QCOMPARE(m_listener->told.at(1).newSize, QSize(32, 24));
    QVERIFY(!QFileInfo::exists(m_folder->filePath("klein")));
}

void TestBatchEngine::metadataIsSetByItsDispatchIdentifier()
{
    com::Created component = batch::createImagingComponent();
    QVERIFY(batch::setMetadata(component.object, jangraphics::WithoutLocation).isEmpty());
    QCOMPARE(m_log->metadataSet, QVariantList{QVariant::fromValue(qint32(jangraphics::WithoutLocation))});
    m_log->knowsMetadata = false;
    QCOMPARE(batch::setMetadata(component.object, jangraphics::ColourProfileOnly),
             QStringLiteral("The component has no such member."));
}

QTEST_GUILESS_MAIN(TestBatchEngine)
#include "tst_batchengine.moc"
