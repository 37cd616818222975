// A picture button shows its normal picture, and its second picture while
// it is held down; it has no caption and a black face around the picture.
// Space and Enter press it from the keyboard.

#include "SkinWidgets.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A picture of one flat colour, so any pixel sampled from the button shows which picture, or the
// black face, was drawn there.
QPixmap filled(const QSize &size, const QColor &colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

class TestPictureButton : public QObject {
    Q_OBJECT

private slots:
    void secondPictureWhileHeldDown();
    void pictureCentredOnBlack();
    void keysPressIt_data();
    void keysPressIt();
};

void TestPictureButton::secondPictureWhileHeldDown()
{
    PictureButton button;
    // The button and both pictures are 20 x 10, so the centre pixel (10, 5) lies on whichever
    // picture is drawn.
    button.resize(20, 10);
    button.setPictures(filled({20, 10}, Qt::red), filled({20, 10}, Qt::blue));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicks(&button, &QPushButton::clicked);

    QCOMPARE(button.grab().toImage().pixelColor(10, 5), QColor(Qt::red));
    // A press without a release keeps the button down, so the next grab shows the second picture.
    QTest::mousePress(&button, Qt::LeftButton);
    QCOMPARE(button.grab().toImage().pixelColor(10, 5), QColor(Qt::blue));
    QTest::mouseRelease(&button, Qt::LeftButton);
    QCOMPARE(button.grab().toImage().pixelColor(10, 5), QColor(Qt::red));
    // One press and release gives exactly one click.
    QCOMPARE(clicks.size(), 1);
    QVERIFY(button.text().isEmpty());
}

void TestPictureButton::pictureCentredOnBlack()
{
    PictureButton button;
    button.resize(30, 20);
    // A null second picture is enough here because the button is never pressed.
    button.setPictures(filled({10, 10}, Qt::white), QPixmap());
    const QImage face = button.grab().toImage();
    // A 10 x 10 picture centred on a 30 x 20 face covers x 10 to 19 and y 5 to 14. (10, 5) is its
    // top-left pixel, while x 9 and x 20 lie just outside it, on the black.
    QCOMPARE(face.pixelColor(15, 10), QColor(Qt::white));
    QCOMPARE(face.pixelColor(10, 5), QColor(Qt::white));
    QCOMPARE(face.pixelColor(9, 10), QColor(Qt::black));
    QCOMPARE(face.pixelColor(20, 10), QColor(Qt::black));
}

void TestPictureButton::keysPressIt_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<int>("clicks");
    QTest::newRow("Space") << Qt::Key_Space << false << 1;
    QTest::newRow("Enter") << Qt::Key_Return << false << 1;
    QTest::newRow("Enter on the keypad") << Qt::Key_Enter << false << 1;
    // With autoRepeat set, both the press and the release are marked as repeats, and the button
    // must not click on them.
    QTest::newRow("Enter held: its repeats") << Qt::Key_Return << true << 0;
    QTest::newRow("another key") << Qt::Key_A << false << 0;
}

void TestPictureButton::keysPressIt()
{
    QFETCH(Qt::Key, key);
    QFETCH(bool, autoRepeat);
    PictureButton button;
    button.resize(20, 10);
    button.show();
    // Waits until the window is active and gives the button focus, as a keyboard user would have
    // it, before sending the keys.
    QVERIFY(QTest::qWaitForWindowActive(&button));
    button.setFocus(Qt::TabFocusReason);
    QSignalSpy clicks(&button, &QPushButton::clicked);

    QTest::simulateEvent(&button, true, key, {}, QString(), autoRepeat);
    QTest::simulateEvent(&button, false, key, {}, QString(), autoRepeat);

    // QTEST compares the count against the "clicks" column of the current row.
    QTEST(int(clicks.size()), "clicks");
}

// Widgets need the full application object, so this test uses QTEST_MAIN and not the GUI-less
// variant.
QTEST_MAIN(TestPictureButton)
#include "tst_picturebutton.moc"
