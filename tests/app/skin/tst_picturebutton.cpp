// A picture button shows its normal picture, and its second picture while
// it is held down; it has no caption and a black face around the picture.

#include "SkinWidgets.h"

#include <QSignalSpy>
#include <QTest>

namespace {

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
};

void TestPictureButton::secondPictureWhileHeldDown()
{
    PictureButton button;
    button.resize(20, 10);
    button.setPictures(filled({20, 10}, Qt::red), filled({20, 10}, Qt::blue));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicks(&button, &QPushButton::clicked);

    QCOMPARE(button.grab().toImage().pixelColor(10, 5), QColor(Qt::red));
    QTest::mousePress(&button, Qt::LeftButton);
    QCOMPARE(button.grab().toImage().pixelColor(10, 5), QColor(Qt::blue));
    QTest::mouseRelease(&button, Qt::LeftButton);
    QCOMPARE(button.grab().toImage().pixelColor(10, 5), QColor(Qt::red));
    QCOMPARE(clicks.size(), 1);
    QVERIFY(button.text().isEmpty());
}

void TestPictureButton::pictureCentredOnBlack()
{
    PictureButton button;
    button.resize(30, 20);
    button.setPictures(filled({10, 10}, Qt::white), QPixmap());
    const QImage face = button.grab().toImage();
    QCOMPARE(face.pixelColor(15, 10), QColor(Qt::white));
    QCOMPARE(face.pixelColor(10, 5), QColor(Qt::white));
    QCOMPARE(face.pixelColor(9, 10), QColor(Qt::black));
    QCOMPARE(face.pixelColor(20, 10), QColor(Qt::black));
}

QTEST_MAIN(TestPictureButton)
#include "tst_picturebutton.moc"
