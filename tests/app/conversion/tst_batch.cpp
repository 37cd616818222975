/*
 * Drives the conversion batch through ConversionView the way the main window does and checks what
 * comes out. Each test builds a ViewFixture whose fake imaging component reports to the shared
 * ImagingLog m_log. It writes pictures into the fixture's temporary folder, opens and selects
 * them, and runs a batch. It then compares the log's calls, the two labels, the bar values, the
 * message boxes and the files on disk. Some tests set view.tuning, gate a worker or make the log
 * reorder calls, so that several pictures are in flight at once. They then check that reports
 * still come in list order.
 */
#include "ConversionFixture.h"

#include "ProfileFile.h"
#include "Settings.h"

#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

// Wraps an expected bar value as a qint16 QVariant, so every expected QVariantList carries that
// one type.
QVariant percent(int value)
{
    return QVariant::fromValue(qint16(value));
}

// The distinct texts a label was painted with, in the order first painted.
class PaintedTexts : public QObject {
public:
    // Installing itself as the label's event filter lets it see each paint event before the label
    // handles it.
    explicit PaintedTexts(QLabel *label) : m_label(label) { label->installEventFilter(this); }
    const QStringList &texts() const { return m_texts; }

protected:
    // Records the label's text at a paint only if it is not already listed, so repeated paints of
    // one text count once; returning false lets the label still draw.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint && !m_texts.contains(m_label->text()))
            m_texts << m_label->text();
        return false;
    }

private:
    QLabel *m_label;
    QStringList m_texts;
};

// Trims each row before comparing, so an entry shown with padding still matches the bare folder
// name.
bool dirListShows(const DirListBox &list, const QString &name)
{
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->text().trimmed() == name)
            return true;
    }
    return false;
}

} // namespace

// QTest runs the private slots as test functions; each slot ending in _data supplies the rows for
// the slot of the same name without it.
class TestBatch : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this before each test function, and before each data row, so no counts carry
    // over between tests.
    void init();

    void nothingSelected();
    void convertsTheSelectionInListOrder();
    void reportsInListOrderWhileSeveralAreInFlight();
    void labelNamesThePictureBeingWorkedOn_data();
    void labelNamesThePictureBeingWorkedOn();
    void collisionIsShownLikeAnyFailure();
    void measuresThePictureAndRoundsTheHeight();
    void walksPastTheSixteenBitLimit();
    void skipTest_data();
    void skipTest();
    void everyPictureSkipped();
    void progressIsPaintedAsItGoes_data();
    void progressIsPaintedAsItGoes();
    void outputRules_data();
    void outputRules();
    void outputOfTheStartUpStates_data();
    void outputOfTheStartUpStates();
    void subfolderIsMadeOncePerBatch();
    void unwritableOutputFolder_data();
    void unwritableOutputFolder();
    void customFolderNotChosen();
    void componentFailureTextInTheMiddle();
    void componentRaisesAnError();
    void pictureThatCannotBeConvertedInTheMiddle_data();
    void pictureThatCannotBeConvertedInTheMiddle();
    void widthWithoutUsableSize_data();
    void widthWithoutUsableSize();
    void escapeStopsTheBatch_data();
    void escapeStopsTheBatch();
    void inputDuringTheBatchIsDropped();
    void componentCannotBeCreated();
    void neverWritesOverTheSource_data();
    void neverWritesOverTheSource();
    void convertsWithTheRegisteredComponent();

private:
    // Shared with every fake component that fakeImaging(m_log) makes in a test; the tests read
    // calls, the created count, end order and lastInstance from it.
    std::shared_ptr<ImagingLog> m_log;
};

void TestBatch::init()
{
    m_log = std::make_shared<ImagingLog>();
}

// With no picture selected, the expected result is this: one component created and released, no
// call, the bar at 0, the NO_PICTURES_SELECTED text, the count label untouched and no list read
// again.
void TestBatch::nothingSelected()
{
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(writePicture(fixture.picture("a.bmp"), 40, 30));
    fixture.openPictures();
    // A count text set beforehand shows whether the batch touches the count label.
    fixture.view.status_prozent->setText("7/7 | 100%");
    // late.bmp and the folder late appear only after the lists were read, so their absence at the
    // end proves the lists were not read again.
    writePicture(fixture.picture("late.bmp"), 4, 3);
    QVERIFY(QDir(fixture.pictures.path()).mkdir("late"));

    runBatch(fixture.view);

    QCOMPARE(fixture.bar->values, QVariantList{percent(0)});
    QCOMPARE(m_log->created, 1);
    QVERIFY(m_log->lastInstance.expired());
    QCOMPARE(m_log->callCount(), 0);
    QCOMPARE(fixture.view.cur_work_on->text(), fixture.texts.NO_PICTURES_SELECTED);
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("7/7 | 100%"));
    QCOMPARE(entries(*fixture.view.File1), QStringList{"a.bmp"});
    QVERIFY(!dirListShows(*fixture.view.Dir1, "late"));
    QVERIFY(fixture.messages.isEmpty());
}

// Selecting d, a and c must still convert them in list order a, c, d.
void TestBatch::convertsTheSelectionInListOrder()
{
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp", "c.bmp", "d.bmp"}));
    fixture.openPictures();
    fixture.select({"d.bmp", "a.bmp", "c.bmp"});
    // On 64 x 48 pictures a width of 32 gives a height of 32 * 48 / 64 = 24, which argument 3 must
    // hold.
    fixture.view.neue_breite->setText("32");
    fixture.view.status_prozent->setText("earlier");
    QVERIFY(QDir(fixture.pictures.path()).mkdir("late"));

    runBatch(fixture.view);

    // Each picture is named before its progress shows; the progress so far stays meanwhile.
    QCOMPARE(fixture.shown, (QStringList{" ~ earlier @0", "Bearbeite: a.bmp ~ earlier @33",
                                         "Bearbeite: c.bmp ~ 1/3 | 33% @67", "Bearbeite: d.bmp ~ 2/3 | 67% @100"}));
    // Each call carries six arguments: source and destination, then width, height, a false flag
    // and a 16-bit value, checked exactly as the component receives them.
    QCOMPARE(m_log->callCount(), 3);
    const QString folder = fixture.view.Dir1->path();
    const QStringList names{"a", "c", "d"};
    for (int call = 0; call < 3; ++call) {
        const QVariantList args = m_log->argsFor(names.at(call) + ".bmp");
        QCOMPARE(args.size(), 6);
        QCOMPARE(m_log->sourceFor(names.at(call) + ".bmp"), folder + "/" + names.at(call) + ".bmp");
        // The fixture's output is SameFolder, so each destination is the source name without its
        // extension plus "_Resized.jpg", in the same folder.
        QCOMPARE(m_log->destinationFor(names.at(call) + ".bmp"), folder + "/" + names.at(call) + "_Resized.jpg");
        QCOMPARE(args.at(2), QVariant(qint32(32)));
        QCOMPARE(args.at(3), QVariant(qint32(24)));
        QCOMPARE(args.at(4), QVariant(false));
        QCOMPARE(args.at(5), QVariant::fromValue(qint16(70)));
    }
    // With three pictures the bar moves to 1/3, 2/3 and 3/3 of 100, rounded: 33, 67 and 100.
    QCOMPARE(fixture.bar->values, (QVariantList{percent(0), percent(33), percent(67), percent(100)}));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("3/3 | 100%"));
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 3"));
    QCOMPARE(m_log->created, 1);
    QVERIFY(m_log->lastInstance.expired());
    QVERIFY(fixture.messages.isEmpty());
    // Both lists were read again, so the new files and folders show.
    QVERIFY(entries(*fixture.view.File1).contains("a_Resized.jpg"));
    QVERIFY(dirListShows(*fixture.view.Dir1, "late"));
}

// Five pictures with up to three in flight; the log must never see more than three calls at once.
void TestBatch::reportsInListOrderWhileSeveralAreInFlight()
{
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.view.tuning = {3, 3};
    // The first three finish in reverse order; the window still tells them in list order.
    m_log->beginsAfter = {{"a.bmp", "b.bmp"}, {"b.bmp", "c.bmp"}};
    // b's failure must appear as a box right after a is told and before b's progress, and b is
    // left out of the count (Fertig: 4 of 5).
    m_log->failureTexts = {{"b.bmp", "b.bmp is broken."}};

    runBatch(fixture.view);

    QCOMPARE(m_log->ended.mid(0, 3), (QStringList{"c.bmp", "b.bmp", "a.bmp"}));
    // With five pictures the bar goes to 20 * k as picture k is told, while the count label still
    // reads (k-1)/5; the first line has both labels empty.
    QCOMPARE(fixture.shown, (QStringList{" ~  @0", "Bearbeite: a.bmp ~  @20", "box: Fehler!\r\nb.bmp is broken.",
                                         "Bearbeite: b.bmp ~ 1/5 | 20% @40", "Bearbeite: c.bmp ~ 2/5 | 40% @60",
                                         "Bearbeite: d.bmp ~ 3/5 | 60% @80", "Bearbeite: e.bmp ~ 4/5 | 80% @100"}));
    QVERIFY2(m_log->mostAtOnce <= 3, qPrintable(QString::number(m_log->mostAtOnce)));
    QCOMPARE(m_log->created, 1);
    QVERIFY(m_log->lastInstance.expired());
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 4"));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("5/5 | 100%"));
    for (const char *name : {"a", "c", "d", "e"})
        QVERIFY(QFile::exists(fixture.picture(QString::fromLatin1(name) + "_Resized.jpg")));
    // b's component call returned a failure text, so it must leave no output file.
    QVERIFY(!QFile::exists(fixture.picture("b_Resized.jpg")));
}

void TestBatch::labelNamesThePictureBeingWorkedOn_data()
{
    // True holds a.bmp while it is measured; false holds it inside the component's call.
    QTest::addColumn<bool>("slowMeasuring"); // else a slow conversion
    QTest::newRow("while measured") << true;
    QTest::newRow("while converted") << false;
}

// A slow first picture is named from the moment it begins, before anything
// is told about it; the texts and the message box keep their order.
void TestBatch::labelNamesThePictureBeingWorkedOn()
{
    QFETCH(bool, slowMeasuring);
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp", "c.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.view.status_prozent->setText("earlier");
    m_log->failureTexts = {{"b.bmp", "b.bmp is broken."}};
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    // Blocks the worker only for a path ending in a.bmp, until the test opens the gate; every
    // other picture passes at once.
    const auto waitForGate = [&](const QString &path) {
        if (!FakeImaging::openedAs(path).endsWith("a.bmp"))
            return;
        std::unique_lock locker(gate);
        opened.wait(locker, [&open] { return open; });
    };
    // Two fields of Tuning are given here and measure is set below for the measuring row.
    batch::Tuning tuning{2, 0};
    if (slowMeasuring) {
        // Wraps the normal LoadPicture with the gate, so a.bmp is held before its size is known.
        tuning.measure = [&](picture::SourceFile &file, const QString &shown) {
            waitForGate(shown);
            return picture::LoadPicture(file, shown);
        };
    } else {
        // duringCall runs inside the fake component's call, so a.bmp is held while it is being
        // converted.
        m_log->duringCall = waitForGate;
    }
    fixture.view.tuning = tuning;

    // The click alone starts the batch; runBatch is not used because the test must look at the
    // window while a.bmp is held.
    umwandeln_button_Click(fixture.view);
    // While a.bmp is held, the name label must already name it. The count label and the bar must
    // still show nothing about it.
    QTRY_COMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Bearbeite: a.bmp"));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("earlier"));
    QCOMPARE(fixture.bar->values, QVariantList{percent(0)});
    {
        // Setting open under the lock and notifying after it ensures the waiting worker sees open
        // as true. The wait predicate also covers a notify that arrives before the worker waits.
        std::lock_guard locker(gate);
        open = true;
    }
    opened.notify_all();
    // Waits for the batch to end without a second click.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.view.runningBatch.isNull(), 60000);

    QCOMPARE(fixture.shown, (QStringList{" ~ earlier @0", "Bearbeite: a.bmp ~ earlier @33", "box: Fehler!\r\nb.bmp is broken.",
                                         "Bearbeite: b.bmp ~ 1/3 | 33% @67", "Bearbeite: c.bmp ~ 2/3 | 67% @100"}));
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 2"));
}

// y.jpg and y.gif meet at y_Resized.jpg: the second is a failure, the first result stays.
void TestBatch::collisionIsShownLikeAnyFailure()
{
    ViewFixture fixture(fakeImaging(m_log));
    // All three are written as BMP whatever their names say, so each can be measured, and all
    // three map to y_Resized.jpg.
    for (const char *name : {"y.bmp", "y.gif", "y.jpg"})
        QVERIFY(writePicture(fixture.picture(QString::fromLatin1(name)), 64, 48, "BMP"));
    fixture.openPictures();
    select_all_Click(fixture.view);

    runBatch(fixture.view);

    // Only y.bmp reached the component, so it took the name first and both later claims were
    // refused.
    QCOMPARE(m_log->calledPictures(), QStringList{"y.bmp"});
    const QStringList texts = fixture.messageTexts();
    // Both refusals must name the destination and y.bmp, which holds it; the two of three count as
    // done (3/3) but not as converted (Fertig: 1).
    QCOMPARE(texts.size(), 2);
    for (const QString &text : texts) {
        QVERIFY2(text.startsWith("Fehler!\r\n") && text.contains(fixture.picture("y_Resized.jpg"))
                     && text.contains(fixture.picture("y.bmp")),
                 qPrintable(text));
    }
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 1"));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("3/3 | 100%"));
}

void TestBatch::measuresThePictureAndRoundsTheHeight()
{
    ViewFixture fixture(fakeImaging(m_log));
    // In exact arithmetic 500 * 3 / 1000 and 3 * 1 / 2 are both 1.5, yet the expected heights are
    // 1 and 2. The test pins the exact rounding arithmetic the batch uses.
    QVERIFY(writePicture(fixture.picture("strip.bmp"), 1000, 3));
    QVERIFY(writePicture(fixture.picture("tall.jpg"), 2, 1, "JPEG"));
    fixture.openPictures();
    fixture.select({"strip.bmp"});

    runBatch(fixture.view);
    // A second batch runs on the same view and log, so callCount counts both runs.
    fixture.select({"tall.jpg"});
    fixture.view.neue_breite->setText("3");
    runBatch(fixture.view);

    QCOMPARE(m_log->callCount(), 2);
    QCOMPARE(m_log->argsFor("strip.bmp").at(3), QVariant(qint32(1)));
    QCOMPARE(m_log->argsFor("tall.jpg").at(3), QVariant(qint32(2)));
}

void TestBatch::walksPastTheSixteenBitLimit()
{
    ViewFixture fixture(fakeImaging(m_log));
    // 32770 empty files, p00000.jpg to p32769.jpg, come before z.bmp in the list.
    for (int number = 0; number < 32770; ++number)
        QVERIFY(writeFile(fixture.picture(QStringLiteral("p%1.jpg").arg(number, 5, 10, QLatin1Char('0'))), {}));
    QVERIFY(writePicture(fixture.picture("z.bmp"), 64, 48));
    fixture.openPictures();
    // 32770 empty files plus z.bmp; selecting index 32770, past the signed 16-bit maximum 32767,
    // must still reach z.bmp.
    QCOMPARE(fixture.view.File1->ListCount(), 32771);
    fixture.view.File1->setSelected(32770, true);

    runBatch(fixture.view);

    // The empty .jpg files were never selected, so z.bmp is the only picture called.
    QCOMPARE(m_log->calledPictures(), QStringList{"z.bmp"});
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("1/1 | 100%"));
}

void TestBatch::skipTest_data()
{
    // The fixture's width text is 500, so pictureWidth is compared against 500.
    QTest::addColumn<bool>("skipSmaller");
    QTest::addColumn<int>("pictureWidth");
    QTest::addColumn<bool>("converted");
    // Only a picture strictly narrower than the width is left out, and only with the skip option
    // on; off, a narrower picture is enlarged.
    QTest::newRow("on, narrower: left out") << true << 499 << false;
    QTest::newRow("on, exactly as wide") << true << 500 << true;
    QTest::newRow("on, wider") << true << 501 << true;
    QTest::newRow("off, narrower: enlarged") << false << 20 << true;
}

void TestBatch::skipTest()
{
    QFETCH(bool, skipSmaller);
    QFETCH(int, pictureWidth);
    QFETCH(bool, converted);
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(writePicture(fixture.picture("p.bmp"), pictureWidth, 10));
    fixture.openPictures();
    fixture.select({"p.bmp"});
    fixture.setSkipSmaller(skipSmaller);

    runBatch(fixture.view);

    QCOMPARE(m_log->callCount(), converted ? 1 : 0);
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: %1").arg(converted ? 1 : 0));
    // A skipped picture still counts as done (1/1 | 100%) but not as converted.
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("1/1 | 100%"));
}

void TestBatch::progressIsPaintedAsItGoes_data()
{
    // Skipped rows use width 500 on 64-wide pictures with skip on, so all 40 are left out and told
    // as fast as they are measured.
    QTest::addColumn<bool>("skipped"); // else converted
    QTest::newRow("converted") << false;
    // Told back to back, as fast as the workers measure them.
    QTest::newRow("skipped") << true;
}

// Every picture's name and count are painted as the batch goes, also when the
// pictures are told back to back, and the closing state at the end.
void TestBatch::progressIsPaintedAsItGoes()
{
    QFETCH(bool, skipped);
    ViewFixture fixture(fakeImaging(m_log));
    // Forty pictures named p00.bmp to p39.bmp give forty distinct name texts and forty distinct
    // count texts.
    constexpr int kPictures = 40;
    for (int index = 0; index < kPictures; ++index)
        QVERIFY(writePicture(fixture.picture(QStringLiteral("p%1.bmp").arg(index, 2, 10, QLatin1Char('0'))), 64, 48));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.setSkipSmaller(skipped);
    fixture.view.neue_breite->setText(skipped ? "500" : "32");
    fixture.view.cur_work_on->setGeometry(0, 0, 300, 20);
    fixture.view.status_prozent->setGeometry(0, 30, 300, 20);
    fixture.form.resize(300, 60);
    // The form must be shown and exposed, or the labels would never paint and PaintedTexts would
    // record nothing.
    fixture.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.form));
    const PaintedTexts names(fixture.view.cur_work_on);
    const PaintedTexts counts(fixture.view.status_prozent);

    runBatch(fixture.view);

    const QString closing = skipped ? QStringLiteral("Fertig: 0") : QStringLiteral("Fertig: 40");
    // QTRY because the closing texts may be painted only after the batch has ended.
    QTRY_COMPARE(names.texts().value(names.texts().size() - 1), closing);
    QTRY_COMPARE(counts.texts().value(counts.texts().size() - 1), QStringLiteral("40/40 | 100%"));
    const auto working = [](const QString &text) { return text.startsWith(QStringLiteral("Bearbeite: p")); };
    const auto counting = [](const QString &text) { return text.endsWith(QLatin1Char('%')); };
    // Each picture's name and each count k/40 are distinct texts, so exactly forty of each means
    // every one was painted at least once.
    QCOMPARE(std::count_if(names.texts().cbegin(), names.texts().cend(), working), std::ptrdiff_t(kPictures));
    QCOMPARE(std::count_if(counts.texts().cbegin(), counts.texts().cend(), counting), std::ptrdiff_t(kPictures));
}

void TestBatch::everyPictureSkipped()
{
    ViewFixture fixture(fakeImaging(m_log));
    for (const char *name : {"a.bmp", "b.bmp", "c.bmp"})
        QVERIFY(writePicture(fixture.picture(QString::fromLatin1(name)), 100, 80));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.setSkipSmaller(true);
    // A custom folder that was never chosen does not matter when nothing reaches the conversion.
    fixture.setOutput(ViewFixture::Output::CustomFolder);

    runBatch(fixture.view);

    QCOMPARE(m_log->callCount(), 0);
    QVERIFY(fixture.messages.isEmpty());
    // All three count as done even though none was converted.
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("3/3 | 100%"));
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 0"));
}

void TestBatch::outputRules_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<bool>("subfolderThere");
    // SameFolder keeps all but the last four characters of the name and adds "_Resized.jpg". For
    // example, "Photo.JPEG" becomes "Photo." + "_Resized.jpg" and "a.b.gif" becomes
    // "a.b_Resized.jpg".
    QTest::addColumn<QString>("expected"); // below the picture folder
    using O = ViewFixture::Output;
    QTest::newRow("same folder, .jpg") << int(O::SameFolder) << "a.jpg" << "" << false << "a_Resized.jpg";
    QTest::newRow("same folder, .JPEG") << int(O::SameFolder) << "Photo.JPEG" << "" << false
                                        << "Photo._Resized.jpg";
    QTest::newRow("same folder, a.b.gif") << int(O::SameFolder) << "a.b.gif" << "" << false
                                          << "a.b_Resized.jpg";
    // Into a subfolder or a custom folder the picture keeps its own name and extension, whether
    // the subfolder exists beforehand or is made by the batch.
    QTest::newRow("new subfolder, made") << int(O::NewSubfolder) << "x.bmp" << "klein" << false << "klein/x.bmp";
    QTest::newRow("new subfolder, there already") << int(O::NewSubfolder) << "x.bmp" << "klein" << true
                                                  << "klein/x.bmp";
    QTest::newRow("custom folder") << int(O::CustomFolder) << "x.bmp" << "" << false << "custom/x.bmp";
}

void TestBatch::outputRules()
{
    QFETCH(int, output);
    QFETCH(QString, picture);
    QFETCH(QString, subfolder);
    QFETCH(bool, subfolderThere);
    QFETCH(QString, expected);
    ViewFixture fixture(fakeImaging(m_log));
    // The measurement reads the header, so a GIF name may hold any picture format.
    QVERIFY(writePicture(fixture.picture(picture), 64, 48, "BMP"));
    QDir folder(fixture.pictures.path());
    QVERIFY(folder.mkdir("custom"));
    if (subfolderThere)
        QVERIFY(folder.mkdir(subfolder));
    fixture.openPictures();
    fixture.select({picture});
    fixture.setOutput(ViewFixture::Output(output));
    // Rows other than the subfolder rows give an empty name, so only the NewSubfolder rows name a
    // subfolder.
    fixture.options.subfolderName = subfolder;
    // Set for every row but read only when CustomFolder is chosen.
    fixture.options.customFolder = fixture.view.Dir1->path() + "/custom";

    runBatch(fixture.view);

    QCOMPARE(m_log->callCount(), 1);
    // The destination handed to the component must be the picture folder plus the expected
    // relative path, and the file must exist afterwards.
    QCOMPARE(m_log->destinationFor(picture), fixture.view.Dir1->path() + "/" + expected);
    QVERIFY(QFile::exists(fixture.picture(expected)));
    QVERIFY(fixture.messages.isEmpty());
}

void TestBatch::outputOfTheStartUpStates_data()
{
    QTest::addColumn<QStringList>("settings"); // "<pictures>" stands for the picture folder
    QTest::addColumn<bool>("skipHeld");        // the skip toggle held down when the batch starts
    QTest::addColumn<QString>("expected");     // below the picture folder; empty: nothing converted
    QTest::addColumn<bool>("noFolderMessage");

    // A custom folder wins over both other outputs only for cfyn=true in lower case. Without
    // custom_folder it gives the KEIN_ORDNER message. Skip is on only for lower-case true and not
    // while the toggle is held.
    QTest::newRow("no keys: same folder") << QStringList{} << false << "a_Resized.jpg" << false;
    QTest::newRow("cfyn false alone: same folder") << QStringList{"cfyn=false"} << false << "a_Resized.jpg" << false;
    QTest::newRow("custom folder over the new subfolder")
        << QStringList{"same_directory=false", "new_directory_name=klein", "cfyn=true", "custom_folder=<pictures>/out"}
        << false << "out/a.bmp" << false;
    QTest::newRow("custom folder over the same folder")
        << QStringList{"same_directory=true", "cfyn=true", "custom_folder=<pictures>/out"} << false << "out/a.bmp"
        << false;
    QTest::newRow("custom folder without its path")
        << QStringList{"same_directory=true", "cfyn=true"} << false << "" << true;
    QTest::newRow("capital TRUE leaves the new subfolder")
        << QStringList{"same_directory=false", "new_directory_name=klein", "cfyn=TRUE", "custom_folder=<pictures>/out"}
        << false << "klein/a.bmp" << false;
    QTest::newRow("skip smaller on") << QStringList{"override_smaller_pictures=true"} << false << "" << false;
    QTest::newRow("skip smaller in capitals is off")
        << QStringList{"override_smaller_pictures=TRUE"} << false << "a_Resized.jpg" << false;
    QTest::newRow("skip smaller held down is off")
        << QStringList{"override_smaller_pictures=true"} << true << "a_Resized.jpg" << false;
}

// The options as start-up leaves them for each settings file, odd ones
// included, choose the output as the batch has always chosen it.
void TestBatch::outputOfTheStartUpStates()
{
    QFETCH(QStringList, settings);
    QFETCH(bool, skipHeld);
    QFETCH(QString, expected);
    QFETCH(bool, noFolderMessage);
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(fixture.addPictures({"a.bmp"})); // narrower than the width 500
    QVERIFY(QDir(fixture.pictures.path()).mkdir("out"));
    fixture.openPictures();
    fixture.select({"a.bmp"});
    profile::Document file;
    // The settings file is "[Allgemein]" followed by the row's lines, with "<pictures>" replaced
    // by the picture folder path.
    file.setContents(("[Allgemein]\n" + settings.join('\n').replace("<pictures>", fixture.view.Dir1->path())).toUtf8());
    // Assigning to the fixture's options member keeps its address, so view.options, which points
    // at it, sees the start-up state.
    fixture.options = batch::applySettings(batch::RunOptions::asCreated(), Settings::read(file));
    if (skipHeld)
        fixture.options.press(batch::Toggle::SkipSmaller);

    runBatch(fixture.view);

    if (expected.isEmpty()) {
        QCOMPARE(m_log->callCount(), 0);
    } else {
        QCOMPARE(m_log->callCount(), 1);
        QCOMPARE(m_log->destinationFor("a.bmp"), fixture.view.Dir1->path() + "/" + expected);
    }
    QCOMPARE(fixture.messageTexts(), noFolderMessage ? QStringList{fixture.texts.KEIN_ORDNER} : QStringList{});
}

void TestBatch::subfolderIsMadeOncePerBatch()
{
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.setOutput(ViewFixture::Output::NewSubfolder);
    // The subfolder's full path, used to check it during and after the conversions.
    const QString subfolder = fixture.picture("klein");
    // Taken away during each conversion: only the first picture finds it made.
    QList<bool> thereAtCall;
    // Fixes the order of the two calls, so thereAtCall reads in list order.
    m_log->beginsAfter = {{"b.bmp", "a.bmp"}};
    // Each call records whether the subfolder exists at that moment and then deletes it.
    m_log->duringCall = [subfolder, &thereAtCall](const QString &) {
        thereAtCall << QFileInfo(subfolder).isDir();
        QDir(subfolder).removeRecursively();
    };
    // The batch changes the working folder, so the old one is kept to restore it right after the
    // run, before any check can end the test early.
    const QString workingFolder = QDir::currentPath();

    runBatch(fixture.view);

    const QString madeFrom = QDir::currentPath();
    QDir::setCurrent(workingFolder);
    // canonicalPath because the current path comes back with links resolved, while Dir1's path may
    // go through a link to the temporary folder.
    QCOMPARE(madeFrom, QDir(fixture.view.Dir1->path()).canonicalPath());
    QCOMPARE(m_log->callCount(), 2);
    QCOMPARE(thereAtCall, (QList<bool>{true, false}));
    // The second picture went to the folder opened for the first, gone by then: nothing made it again.
    QVERIFY(!QFileInfo::exists(subfolder));
}

void TestBatch::unwritableOutputFolder_data()
{
    QTest::addColumn<int>("output");
    // A file put where the output folder should be makes it unusable; the last row puts nothing
    // there, and the custom folder simply does not exist.
    QTest::addColumn<QString>("blocked"); // below the picture folder: a file where the output folder should be
    QTest::addColumn<QString>("reason");
    using O = ViewFixture::Output;
    // The reason is part of the message text, as the system reports it for each case.
    QTest::newRow("subfolder that cannot be made") << int(O::NewSubfolder) << "klein" << "not a folder";
    QTest::newRow("custom folder that is a file") << int(O::CustomFolder) << "custom" << "not a folder";
    QTest::newRow("custom folder that is gone") << int(O::CustomFolder) << "" << "No such file or directory";
}

// Found once, before the first conversion: one message naming the folder, and nothing converted.
void TestBatch::unwritableOutputFolder()
{
    QFETCH(int, output);
    QFETCH(QString, blocked);
    QFETCH(QString, reason);
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.view.status_prozent->setText("earlier");
    fixture.setOutput(ViewFixture::Output(output));
    if (!blocked.isEmpty())
        QVERIFY(writeFile(fixture.picture(blocked), "in the way"));
    // The folder the message must name; customFolder is set for every row but matters only for the
    // custom rows.
    const QString folder = fixture.view.Dir1->path() + (output == int(ViewFixture::Output::NewSubfolder) ? "/klein" : "/custom");
    fixture.options.customFolder = folder;
    // late.bmp appears after the lists were read; ListCount 2 at the end shows they were not read
    // again after the refusal.
    writePicture(fixture.picture("late.bmp"), 4, 3);

    runBatch(fixture.view);

    QCOMPARE(m_log->callCount(), 0);
    QCOMPARE(fixture.messages.size(), 1);
    const QString text = fixture.messages.first().text;
    QVERIFY2(text.startsWith(fixture.texts.FEHLER_BEIM_UMWANDELN + "\n"), qPrintable(text));
    QVERIFY2(text.contains("\"" + folder + "\"") && text.contains(reason), qPrintable(text));
    // The name label must show the first picture and the count label must keep its old text, since
    // nothing was converted.
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Bearbeite: a.bmp"));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("earlier"));
    QCOMPARE(fixture.view.File1->ListCount(), 2);
    QVERIFY(m_log->lastInstance.expired());
}

void TestBatch::customFolderNotChosen()
{
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.view.status_prozent->setText("earlier");
    fixture.setOutput(ViewFixture::Output::CustomFolder);
    writePicture(fixture.picture("late.bmp"), 4, 3);

    runBatch(fixture.view);

    QCOMPARE(fixture.messages.size(), 1);
    QCOMPARE(fixture.messages.first().text, fixture.texts.KEIN_ORDNER);
    // The box carries the application title and the form as parent.
    QCOMPARE(fixture.messages.first().title, ApplicationTitle);
    QCOMPARE(fixture.messages.first().parent, &fixture.form);
    QCOMPARE(m_log->callCount(), 0);
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Bearbeite: a.bmp"));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("earlier"));
    QCOMPARE(fixture.view.File1->ListCount(), 2);
    QVERIFY(m_log->lastInstance.expired());
}

void TestBatch::componentFailureTextInTheMiddle()
{
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp", "c.bmp", "d.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    // A failure text, unlike a raised error, lets the batch go on to c and d.
    m_log->failureTexts = {{"b.bmp", "b.bmp could not be read."}};

    runBatch(fixture.view);

    QCOMPARE(m_log->callCount(), 4);
    // A failure text is shown as "Fehler!" and a CRLF before the component's own text.
    QCOMPARE(fixture.messageTexts(), QStringList{"Fehler!\r\nb.bmp could not be read."});
    // A picture that was not written is not counted as converted.
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 3"));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("4/4 | 100%"));
}

void TestBatch::componentRaisesAnError()
{
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp", "c.bmp", "d.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    // Two pictures in flight, so c is already running when b raises its error.
    fixture.view.tuning = {2, 2};
    m_log->raised = {{"b.bmp", "The disk is full."}};

    runBatch(fixture.view);

    // c was already in flight when b failed and is finished; nothing after it starts.
    QStringList called = m_log->calledPictures();
    called.sort();
    QCOMPARE(called, (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
    // A raised error is shown as FEHLER_BEIM_UMWANDELN, the picture name and the error text, each
    // on its own line.
    QCOMPARE(fixture.messageTexts(), QStringList{"Fehler beim Umwandeln\nb.bmp\nThe disk is full."});
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Bearbeite: b.bmp"));
    // The batch stops at b: only a was told, so the count reads 1/4 | 25% and the name label stays
    // on b.
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("1/4 | 25%"));
    QVERIFY(m_log->lastInstance.expired());
}

void TestBatch::pictureThatCannotBeConvertedInTheMiddle_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QByteArray>("middle"); // the middle picture's bytes
    QTest::addColumn<QString>("reason");    // part of the message
    // Bytes that are no picture at all; the message must name b.jpg.
    QTest::newRow("cannot be read") << "500" << QByteArray("this is no picture") << "b.jpg";
    // 65500 / (1 / 40000) leaves 32 bits.
    QTest::newRow("no new height") << "65500" << pictureBytes(1, 40000, "BMP") << "1 x 40000";
}

// Told like a component failure, and the batch goes on.
void TestBatch::pictureThatCannotBeConvertedInTheMiddle()
{
    QFETCH(QString, width);
    QFETCH(QByteArray, middle);
    QFETCH(QString, reason);
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(writePicture(fixture.picture("a.bmp"), 64, 48));
    // Raw bytes under a .jpg name, so the picture itself decides the case.
    QVERIFY(writeFile(fixture.picture("b.jpg"), middle));
    QVERIFY(writePicture(fixture.picture("c.bmp"), 64, 48));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.view.neue_breite->setText(width);
    // Written after the lists were read; its presence at the end shows the lists are read again
    // after a batch with a failure.
    QVERIFY(writePicture(fixture.picture("late.bmp"), 4, 3));

    runBatch(fixture.view);

    QStringList called = m_log->calledPictures();
    called.sort();
    QCOMPARE(called, (QStringList{"a.bmp", "c.bmp"}));
    QCOMPARE(fixture.messages.size(), 1);
    QVERIFY2(fixture.messages.first().text.startsWith("Fehler!\r\n"), qPrintable(fixture.messages.first().text));
    QVERIFY2(fixture.messages.first().text.contains(reason), qPrintable(fixture.messages.first().text));
    // shown[0] is the start and shown[1] is a.bmp, so the box comes at [2], before b.jpg's own
    // progress at [3].
    QCOMPARE(fixture.shown.at(2), "box: " + fixture.messages.first().text);
    QCOMPARE(fixture.shown.at(3), QStringLiteral("Bearbeite: b.jpg ~ 1/3 | 33% @67"));
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 2"));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("3/3 | 100%"));
    QVERIFY(entries(*fixture.view.File1).contains("late.bmp"));
    QVERIFY(m_log->lastInstance.expired());
}

void TestBatch::widthWithoutUsableSize_data()
{
    QTest::addColumn<QString>("width");
    // Refused cases cover text that is not a number, zero, 0.4 rounding to zero, a negative width,
    // 65501 just past the 65500 limit, and a value past 32 bits.
    QTest::newRow("not a number") << "breit";
    QTest::newRow("0") << "0";
    QTest::newRow("rounds to 0") << "0.4";
    QTest::newRow("-5") << "-5";
    QTest::newRow("65501") << "65501";
    QTest::newRow("beyond 32 bits") << "2147483648";
}

// Refused once, before the first picture.
void TestBatch::widthWithoutUsableSize()
{
    QFETCH(QString, width);
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.view.neue_breite->setText(width);
    fixture.view.status_prozent->setText("earlier");

    runBatch(fixture.view);

    QCOMPARE(m_log->callCount(), 0);
    QCOMPARE(fixture.messages.size(), 1);
    const QString text = fixture.messages.first().text;
    // One message that quotes the entered text and gives the limit 65500.
    QVERIFY2(text.startsWith(fixture.texts.FEHLER_BEIM_UMWANDELN + "\n"), qPrintable(text));
    QVERIFY2(text.contains("\"" + width + "\""), qPrintable(text));
    QVERIFY2(text.contains("65500"), qPrintable(text));
    // The name label is cleared and the bar stays at 0: no picture was started.
    QVERIFY(fixture.view.cur_work_on->text().isEmpty());
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("earlier"));
    QCOMPARE(fixture.bar->values, QVariantList{percent(0)});
    QVERIFY(m_log->lastInstance.expired());
}

void TestBatch::escapeStopsTheBatch_data()
{
    QTest::addColumn<QString>("stoppedText"); // the language's, or none
    QTest::addColumn<QString>("expected");
    QTest::newRow("language text") << "Abgebrochen: " << "Abgebrochen: 3";
    // An empty BATCH_STOPPED text falls back to the fixed English sentence with the count.
    QTest::newRow("language without it") << "" << "Stopped. Pictures converted: 3";
}

void TestBatch::escapeStopsTheBatch()
{
    QFETCH(QString, stoppedText);
    QFETCH(QString, expected);
    ViewFixture fixture(fakeImaging(m_log));
    fixture.texts.BATCH_STOPPED = stoppedText;
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.view.tuning = {2, 2};
    // Escape as the second picture is told done; the third is in flight then.
    fixture.afterProgress = [&fixture](int percent) {
        if (percent == 33)
            QCoreApplication::postEvent(fixture.view.File1,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    writePicture(fixture.picture("late.bmp"), 4, 3);

    runBatch(fixture.view);

    QStringList called = m_log->calledPictures();
    called.sort();
    QCOMPARE(called, (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
    // The trailing "*" also catches any file whose name goes on after ".jpg", so only the three
    // finished outputs may be there.
    const QStringList written = QDir(fixture.pictures.path()).entryList({"*_Resized.jpg*"});
    QCOMPARE(written, (QStringList{"a_Resized.jpg", "b_Resized.jpg", "c_Resized.jpg"}));
    // Three pictures were converted before the stop, so the stopped text carries 3.
    QCOMPARE(fixture.view.cur_work_on->text(), expected);
    // The picture in flight when Escape came is told too, so the counts agree.
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("3/6 | 50%"));
    QVERIFY(fixture.messages.isEmpty());
    // The lists are read again after a stopped batch too.
    QVERIFY(entries(*fixture.view.File1).contains("late.bmp"));
    QVERIFY(m_log->lastInstance.expired());
}

void TestBatch::inputDuringTheBatchIsDropped()
{
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp", "c.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    auto *button = new QPushButton(&fixture.form);
    QSignalSpy clicked(button, &QPushButton::clicked);
    bool othersHandled = false;
    // At 33, the first of three pictures told, a key and a click are posted to the window along
    // with a queued call.
    fixture.afterProgress = [&](int percent) {
        if (percent == 33) {
            QCoreApplication::postEvent(fixture.view.neue_breite,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(button, new QMouseEvent(type, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                                                                    Qt::LeftButton, Qt::NoModifier));
            // Anything else meant for the window (here a queued call) is handled meanwhile.
            QMetaObject::invokeMethod(&fixture.form, [&othersHandled] { othersHandled = true; }, Qt::QueuedConnection);
        }
        // By the last report the queued call must have run while the key and click stayed
        // unhandled.
        if (percent == 100)
            QVERIFY(othersHandled);
    };

    runBatch(fixture.view);
    // Flushes anything still queued, so a dropped key or click cannot turn up after the checks.
    QCoreApplication::processEvents();

    // The key was dropped (text still 500) and the button never saw a click.
    QCOMPARE(fixture.view.neue_breite->text(), QStringLiteral("500"));
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 3"));
    // Once the batch is over the window takes input again.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    // sendEvent delivers the key directly; the "x" it adds shows the line edit takes input again.
    QCoreApplication::sendEvent(fixture.view.neue_breite, &key);
    QCOMPARE(fixture.view.neue_breite->text(), QStringLiteral("500x"));
}

void TestBatch::componentCannotBeCreated()
{
    ViewFixture fixture(fakeImaging(m_log));
    QVERIFY(writePicture(fixture.picture("a.bmp"), 64, 48));
    fixture.openPictures();
    select_all_Click(fixture.view);
    // A preset text shows that the name label is cleared when the component cannot be made.
    fixture.view.cur_work_on->setText("Fertig: 9");
    // Replaces the factory after construction; the view reads createComponent when the batch
    // starts.
    fixture.view.createComponent = [](const QString &) {
        return com::Created{nullptr, QStringLiteral("The component is not registered.")};
    };

    runBatch(fixture.view);

    // The factory's reason is shown after FEHLER_BEIM_UMWANDELN and a newline; the bar gets only
    // 0.
    QCOMPARE(fixture.messageTexts(), QStringList{"Fehler beim Umwandeln\nThe component is not registered."});
    QVERIFY(fixture.view.cur_work_on->text().isEmpty());
    QCOMPARE(fixture.bar->values, QVariantList{percent(0)});
}

void TestBatch::neverWritesOverTheSource_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QString>("customFolder"); // relative to the picture folder
    using O = ViewFixture::Output;
    // Each row leads the output back to the picture folder: an empty subfolder name, "." as the
    // custom folder, or a link from another folder.
    QTest::newRow("new subfolder without a name") << int(O::NewSubfolder) << "";
    QTest::newRow("custom folder is the picture folder") << int(O::CustomFolder) << ".";
    QTest::newRow("custom folder links to the picture folder") << int(O::CustomFolder) << "link";
}

void TestBatch::neverWritesOverTheSource()
{
    QFETCH(int, output);
    QFETCH(QString, customFolder);
    ViewFixture fixture(fakeImaging(m_log));
    QTemporaryDir elsewhere;
    // canonicalPath, so the link points at the real picture folder and "." cleans to that same
    // path.
    const QString pictures = QDir(fixture.pictures.path()).canonicalPath();
    // The link lives in a second temporary folder, so its own path differs from the picture
    // folder's.
    QVERIFY(QFile::link(pictures, elsewhere.filePath("link")));
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp"}));
    QFile original(fixture.picture("a.bmp"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.setOutput(ViewFixture::Output(output));
    fixture.options.subfolderName = "";
    fixture.options.customFolder = customFolder == "link" ? elsewhere.filePath("link")
                                                          : QDir::cleanPath(pictures + "/" + customFolder);

    runBatch(fixture.view);

    // No call and one message naming a.bmp; a.bmp's bytes must be unchanged afterwards.
    QCOMPARE(m_log->callCount(), 0);
    QCOMPARE(fixture.messages.size(), 1);
    QVERIFY(fixture.messages.first().text.startsWith(fixture.texts.FEHLER_BEIM_UMWANDELN + "\na.bmp\n"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), bytes);
}

void TestBatch::convertsWithTheRegisteredComponent()
{
    // Runs only where SKALVO_APP_DIR holds a components.ini registry; otherwise the test is
    // skipped.
    const QString registry = qEnvironmentVariable("SKALVO_APP_DIR") + "/components.ini";
    if (!QFile::exists(registry))
        QSKIP("The application folder holds no component registry.");
    // The registry path is given through SKALVO_COMPONENT_REGISTRY before the fixture's batch
    // creates the component.
    qputenv("SKALVO_COMPONENT_REGISTRY", registry.toLocal8Bit());
    // With no factory passed, the view creates its component by name.
    ViewFixture fixture; // the component created by name
    QVERIFY(writePicture(fixture.picture("a.bmp"), 64, 48));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.view.neue_breite->setText("32");

    runBatch(fixture.view);

    QVERIFY2(fixture.messages.isEmpty(), qPrintable(fixture.messageTexts().join(" / ")));
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 1"));
    // The output is read back: a JPEG scaled from 64 x 48 to 32 x 24.
    QImageReader output(fixture.picture("a_Resized.jpg"));
    QCOMPARE(output.format(), QByteArray("jpeg"));
    QCOMPARE(output.size(), QSize(32, 24));
}

// QTEST_MAIN supplies main with the application object the widgets need. The moc include after it
// is needed because TestBatch declares Q_OBJECT in this .cpp file.
QTEST_MAIN(TestBatch)
#include "tst_batch.moc"
