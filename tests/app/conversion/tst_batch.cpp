#include "ConversionFixture.h"

#include <QFileInfo>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>

namespace {

QVariant percent(int value)
{
    return QVariant::fromValue(qint16(value));
}

bool dirListShows(const DirListBox &list, const QString &name)
{
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->text().trimmed() == name)
            return true;
    }
    return false;
}

} // namespace

class TestBatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useLanguageTexts(); }
    void init();
    void cleanup() { conversion::setComponentFactory({}); }

    void nothingSelected();
    void convertsTheSelectionInListOrder();
    void measuresThePictureAndRoundsTheHeight();
    void walksPastTheSixteenBitLimit();
    void skipTest_data();
    void skipTest();
    void everyPictureSkipped();
    void outputRules_data();
    void outputRules();
    void subfolderIsMadeOncePerBatch();
    void subfolderThatCannotBeMadeIsIgnored();
    void customFolderNotChosen();
    void componentFailureTextInTheMiddle();
    void componentRaisesAnError();
    void unreadableSecondPicture();
    void noUsableSize_data();
    void noUsableSize();
    void componentCannotBeCreated();
    void neverWritesOverTheSource_data();
    void neverWritesOverTheSource();
    void convertsWithTheRegisteredComponent();

private:
    std::shared_ptr<ImagingLog> m_log;
};

void TestBatch::init()
{
    m_log = std::make_shared<ImagingLog>();
    useFakeImaging(m_log);
}

void TestBatch::nothingSelected()
{
    ViewFixture fixture;
    QVERIFY(writePicture(fixture.picture("a.bmp"), 40, 30));
    fixture.openPictures();
    fixture.view.status_prozent->setText("7/7 | 100%");
    writePicture(fixture.picture("late.bmp"), 4, 3);
    QVERIFY(QDir(fixture.pictures.path()).mkdir("late"));

    umwandeln_button_Click(fixture.view);

    QCOMPARE(fixture.bar->values, QVariantList{percent(0)});
    QCOMPARE(m_log->created, 1);
    QVERIFY(m_log->lastInstance.expired());
    QVERIFY(m_log->calls.isEmpty());
    QCOMPARE(fixture.view.cur_work_on->text(), LanguageTexts.NO_PICTURES_SELECTED);
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("7/7 | 100%"));
    QCOMPARE(entries(*fixture.view.File1), QStringList{"a.bmp"});
    QVERIFY(!dirListShows(*fixture.view.Dir1, "late"));
    QVERIFY(fixture.messages.isEmpty());
}

void TestBatch::convertsTheSelectionInListOrder()
{
    ViewFixture fixture;
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp", "c.bmp", "d.bmp"}));
    fixture.openPictures();
    fixture.select({"d.bmp", "a.bmp", "c.bmp"});
    fixture.view.neue_breite->setText("32");
    fixture.view.status_prozent->setText("earlier");
    QVERIFY(QDir(fixture.pictures.path()).mkdir("late"));
    // While a picture is converted the window names it and still shows the progress so far.
    QStringList shownDuringCalls;
    m_log->duringCall = [&fixture, &shownDuringCalls] {
        shownDuringCalls << fixture.view.cur_work_on->text() + " ~ " + fixture.view.status_prozent->text();
    };

    umwandeln_button_Click(fixture.view);

    QCOMPARE(shownDuringCalls, (QStringList{"Bearbeite: a.bmp ~ earlier", "Bearbeite: c.bmp ~ 1/3 | 33%",
                                            "Bearbeite: d.bmp ~ 2/3 | 67%"}));
    QCOMPARE(m_log->calls.size(), 3);
    const QString folder = fixture.view.Dir1->path();
    const QStringList names{"a", "c", "d"};
    for (int call = 0; call < 3; ++call) {
        const QVariantList &args = m_log->calls.at(call).args;
        QCOMPARE(args.size(), 6);
        QCOMPARE(args.at(0).toString(), folder + "/" + names.at(call) + ".bmp");
        QCOMPARE(args.at(1).toString(), folder + "/" + names.at(call) + "_Resized.jpg");
        QCOMPARE(args.at(2), QVariant(qint32(32)));
        QCOMPARE(args.at(3), QVariant(qint32(24)));
        QCOMPARE(args.at(4), QVariant(false));
        QCOMPARE(args.at(5), QVariant::fromValue(qint16(70)));
    }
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

void TestBatch::measuresThePictureAndRoundsTheHeight()
{
    ViewFixture fixture;
    QVERIFY(writePicture(fixture.picture("strip.bmp"), 1000, 3));
    QVERIFY(writePicture(fixture.picture("tall.jpg"), 2, 1, "JPEG"));
    fixture.openPictures();
    fixture.select({"strip.bmp"});

    umwandeln_button_Click(fixture.view);
    fixture.select({"tall.jpg"});
    fixture.view.neue_breite->setText("3");
    umwandeln_button_Click(fixture.view);

    QCOMPARE(m_log->calls.size(), 2);
    QCOMPARE(m_log->calls.at(0).args.at(3), QVariant(qint32(1)));
    QCOMPARE(m_log->calls.at(1).args.at(3), QVariant(qint32(2)));
}

void TestBatch::walksPastTheSixteenBitLimit()
{
    ViewFixture fixture;
    for (int number = 0; number < 32770; ++number)
        QVERIFY(writeFile(fixture.picture(QStringLiteral("p%1.jpg").arg(number, 5, 10, QLatin1Char('0'))), {}));
    QVERIFY(writePicture(fixture.picture("z.bmp"), 64, 48));
    fixture.openPictures();
    QCOMPARE(fixture.view.File1->ListCount(), 32771);
    fixture.view.File1->setSelected(32770, true);

    umwandeln_button_Click(fixture.view);

    QCOMPARE(m_log->calls.size(), 1);
    QVERIFY(m_log->calls.first().args.at(0).toString().endsWith("/z.bmp"));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("1/1 | 100%"));
}

void TestBatch::skipTest_data()
{
    QTest::addColumn<bool>("skipSmaller");
    QTest::addColumn<int>("pictureWidth");
    QTest::addColumn<bool>("converted");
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
    ViewFixture fixture;
    QVERIFY(writePicture(fixture.picture("p.bmp"), pictureWidth, 10));
    fixture.openPictures();
    fixture.select({"p.bmp"});
    fixture.setSkipSmaller(skipSmaller);

    umwandeln_button_Click(fixture.view);

    QCOMPARE(m_log->calls.size(), converted ? 1 : 0);
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: %1").arg(converted ? 1 : 0));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("1/1 | 100%"));
}

void TestBatch::everyPictureSkipped()
{
    ViewFixture fixture;
    for (const char *name : {"a.bmp", "b.bmp", "c.bmp"})
        QVERIFY(writePicture(fixture.picture(QString::fromLatin1(name)), 100, 80));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.setSkipSmaller(true);
    // A custom folder that was never chosen does not matter when nothing reaches the conversion.
    fixture.setOutput(ViewFixture::Output::CustomFolder);

    umwandeln_button_Click(fixture.view);

    QVERIFY(m_log->calls.isEmpty());
    QVERIFY(fixture.messages.isEmpty());
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("3/3 | 100%"));
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 0"));
}

void TestBatch::outputRules_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<bool>("subfolderThere");
    QTest::addColumn<QString>("expected"); // below the picture folder
    using O = ViewFixture::Output;
    QTest::newRow("same folder, .jpg") << int(O::SameFolder) << "a.jpg" << "" << false << "a_Resized.jpg";
    QTest::newRow("same folder, .JPEG") << int(O::SameFolder) << "Photo.JPEG" << "" << false
                                        << "Photo._Resized.jpg";
    QTest::newRow("same folder, a.b.gif") << int(O::SameFolder) << "a.b.gif" << "" << false
                                          << "a.b_Resized.jpg";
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
    ViewFixture fixture;
    // The measurement reads the header, so a GIF name may hold any picture format.
    QVERIFY(writePicture(fixture.picture(picture), 64, 48, "BMP"));
    QDir folder(fixture.pictures.path());
    QVERIFY(folder.mkdir("custom"));
    if (subfolderThere)
        QVERIFY(folder.mkdir(subfolder));
    fixture.openPictures();
    fixture.select({picture});
    fixture.setOutput(ViewFixture::Output(output));
    fixture.view.neuer_ordner->setText(subfolder);
    fixture.view.cf_path->setText(fixture.view.Dir1->path() + "/custom");

    umwandeln_button_Click(fixture.view);

    QCOMPARE(m_log->calls.size(), 1);
    QCOMPARE(m_log->calls.first().args.at(1).toString(), fixture.view.Dir1->path() + "/" + expected);
    QVERIFY(QFile::exists(fixture.picture(expected)));
    QVERIFY(fixture.messages.isEmpty());
}

void TestBatch::subfolderIsMadeOncePerBatch()
{
    ViewFixture fixture;
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.setOutput(ViewFixture::Output::NewSubfolder);
    const QString subfolder = fixture.picture("klein");
    // Taken away during each conversion: only the first picture finds it made.
    QList<bool> thereAtCall;
    m_log->duringCall = [subfolder, &thereAtCall] {
        thereAtCall << QFileInfo(subfolder).isDir();
        QDir(subfolder).removeRecursively();
    };
    const QString workingFolder = QDir::currentPath();

    umwandeln_button_Click(fixture.view);

    const QString madeFrom = QDir::currentPath();
    QDir::setCurrent(workingFolder);
    QCOMPARE(madeFrom, QDir(fixture.view.Dir1->path()).canonicalPath());
    QCOMPARE(m_log->calls.size(), 2);
    QCOMPARE(m_log->calls.at(1).args.at(1).toString(), subfolder + "/b.bmp");
    QCOMPARE(thereAtCall, (QList<bool>{true, false}));
}

void TestBatch::subfolderThatCannotBeMadeIsIgnored()
{
    ViewFixture fixture;
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.setOutput(ViewFixture::Output::NewSubfolder);
    // The folder cannot be made (a file holds its name): no message, the component reports per picture.
    QVERIFY(writeFile(fixture.picture("klein"), "in the way"));
    m_log->writesOutput = false;
    m_log->failureTexts = {{0, "cannot write a.bmp"}, {1, "cannot write b.bmp"}};

    umwandeln_button_Click(fixture.view);

    QCOMPARE(m_log->calls.size(), 2);
    QCOMPARE(fixture.messageTexts(),
             (QStringList{"Fehler!\r\ncannot write a.bmp", "Fehler!\r\ncannot write b.bmp"}));
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 2"));
}

void TestBatch::customFolderNotChosen()
{
    ViewFixture fixture;
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.view.status_prozent->setText("earlier");
    fixture.setOutput(ViewFixture::Output::CustomFolder);
    writePicture(fixture.picture("late.bmp"), 4, 3);

    umwandeln_button_Click(fixture.view);

    QCOMPARE(fixture.messages.size(), 1);
    QCOMPARE(fixture.messages.first().text, LanguageTexts.KEIN_ORDNER);
    QCOMPARE(fixture.messages.first().title, ApplicationTitle);
    QCOMPARE(fixture.messages.first().parent, &fixture.form);
    QVERIFY(m_log->calls.isEmpty());
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Bearbeite: a.bmp"));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("earlier"));
    QCOMPARE(fixture.view.File1->ListCount(), 2);
    QVERIFY(m_log->lastInstance.expired());
}

void TestBatch::componentFailureTextInTheMiddle()
{
    ViewFixture fixture;
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp", "c.bmp", "d.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    m_log->failureTexts = {{1, "b.bmp could not be read."}};

    umwandeln_button_Click(fixture.view);

    QCOMPARE(m_log->calls.size(), 4);
    QCOMPARE(fixture.messageTexts(), QStringList{"Fehler!\r\nb.bmp could not be read."});
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 4"));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("4/4 | 100%"));
}

void TestBatch::componentRaisesAnError()
{
    ViewFixture fixture;
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp", "c.bmp"}));
    fixture.openPictures();
    select_all_Click(fixture.view);
    m_log->raised = {{1, "The disk is full."}};

    umwandeln_button_Click(fixture.view);

    QCOMPARE(m_log->calls.size(), 2);
    QCOMPARE(fixture.messageTexts(), QStringList{"Fehler beim Umwandeln\nb.bmp\nThe disk is full."});
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Bearbeite: b.bmp"));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("1/3 | 33%"));
    QVERIFY(m_log->lastInstance.expired());
}

void TestBatch::unreadableSecondPicture()
{
    ViewFixture fixture;
    QVERIFY(writePicture(fixture.picture("a.bmp"), 64, 48));
    QVERIFY(writeFile(fixture.picture("b.jpg"), "this is no picture"));
    QVERIFY(writePicture(fixture.picture("c.bmp"), 64, 48));
    fixture.openPictures();
    select_all_Click(fixture.view);
    writePicture(fixture.picture("late.bmp"), 4, 3);

    umwandeln_button_Click(fixture.view);

    QCOMPARE(m_log->calls.size(), 1);
    QCOMPARE(fixture.messages.size(), 1);
    const QStringList lines = fixture.messages.first().text.split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), LanguageTexts.FEHLER_BEIM_UMWANDELN);
    QCOMPARE(lines.at(1), QStringLiteral("b.jpg"));
    QVERIFY(!lines.at(2).isEmpty());
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Bearbeite: b.jpg"));
    QCOMPARE(fixture.view.status_prozent->text(), QStringLiteral("1/3 | 33%"));
    QCOMPARE(fixture.view.File1->ListCount(), 3);
    QVERIFY(m_log->lastInstance.expired());
}

void TestBatch::noUsableSize_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("pictureHeight");
    QTest::addColumn<QString>("named"); // what the message names besides the picture
    QTest::newRow("width that is not a number") << "breit" << 48 << "breit";
    QTest::newRow("height beyond 32 bits") << "2147483647" << 128 << "2147483647";
}

void TestBatch::noUsableSize()
{
    QFETCH(QString, width);
    QFETCH(int, pictureHeight);
    QFETCH(QString, named);
    ViewFixture fixture;
    QVERIFY(writePicture(fixture.picture("a.bmp"), 64, pictureHeight));
    QVERIFY(writePicture(fixture.picture("b.bmp"), 64, 48));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.view.neue_breite->setText(width);

    umwandeln_button_Click(fixture.view);

    QVERIFY(m_log->calls.isEmpty());
    QCOMPARE(fixture.messages.size(), 1);
    QVERIFY(fixture.messages.first().text.startsWith(LanguageTexts.FEHLER_BEIM_UMWANDELN + "\na.bmp\n"));
    QVERIFY(fixture.messages.first().text.contains(named));
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Bearbeite: a.bmp"));
    QVERIFY(m_log->lastInstance.expired());
}

void TestBatch::componentCannotBeCreated()
{
    ViewFixture fixture;
    QVERIFY(writePicture(fixture.picture("a.bmp"), 64, 48));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.view.cur_work_on->setText("Fertig: 9");
    conversion::setComponentFactory([](const QString &) {
        return com::Created{nullptr, QStringLiteral("The component is not registered.")};
    });

    umwandeln_button_Click(fixture.view);

    QCOMPARE(fixture.messageTexts(), QStringList{"Fehler beim Umwandeln\nThe component is not registered."});
    QVERIFY(fixture.view.cur_work_on->text().isEmpty());
    QCOMPARE(fixture.bar->values, QVariantList{percent(0)});
}

void TestBatch::neverWritesOverTheSource_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QString>("customFolder"); // relative to the picture folder
    using O = ViewFixture::Output;
    QTest::newRow("new subfolder without a name") << int(O::NewSubfolder) << "";
    QTest::newRow("custom folder is the picture folder") << int(O::CustomFolder) << ".";
    QTest::newRow("custom folder links to the picture folder") << int(O::CustomFolder) << "link";
}

void TestBatch::neverWritesOverTheSource()
{
    QFETCH(int, output);
    QFETCH(QString, customFolder);
    ViewFixture fixture;
    QTemporaryDir elsewhere;
    const QString pictures = QDir(fixture.pictures.path()).canonicalPath();
    QVERIFY(QFile::link(pictures, elsewhere.filePath("link")));
    QVERIFY(fixture.addPictures({"a.bmp", "b.bmp"}));
    QFile original(fixture.picture("a.bmp"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.setOutput(ViewFixture::Output(output));
    fixture.view.neuer_ordner->setText("");
    fixture.view.cf_path->setText(customFolder == "link" ? elsewhere.filePath("link")
                                                         : QDir::cleanPath(pictures + "/" + customFolder));

    umwandeln_button_Click(fixture.view);

    QVERIFY(m_log->calls.isEmpty());
    QCOMPARE(fixture.messages.size(), 1);
    QVERIFY(fixture.messages.first().text.startsWith(LanguageTexts.FEHLER_BEIM_UMWANDELN + "\na.bmp\n"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), bytes);
}

void TestBatch::convertsWithTheRegisteredComponent()
{
    const QString registry = qEnvironmentVariable("SKALVO_APP_DIR") + "/components.ini";
    if (!QFile::exists(registry))
        QSKIP("The application folder holds no component registry.");
    conversion::setComponentFactory({});
    qputenv("SKALVO_COMPONENT_REGISTRY", registry.toLocal8Bit());
    ViewFixture fixture;
    QVERIFY(writePicture(fixture.picture("a.bmp"), 64, 48));
    fixture.openPictures();
    select_all_Click(fixture.view);
    fixture.view.neue_breite->setText("32");

    umwandeln_button_Click(fixture.view);

    QVERIFY2(fixture.messages.isEmpty(), qPrintable(fixture.messageTexts().join(" / ")));
    QCOMPARE(fixture.view.cur_work_on->text(), QStringLiteral("Fertig: 1"));
    QImageReader output(fixture.picture("a_Resized.jpg"));
    QCOMPARE(output.format(), QByteArray("jpeg"));
    QCOMPARE(output.size(), QSize(32, 24));
}

QTEST_MAIN(TestBatch)
#include "tst_batch.moc"
