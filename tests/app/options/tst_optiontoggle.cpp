// An option cell: the front-most visible picture takes a press, and the
// release goes back to it even when the press hid it and the pointer left.

#include "OptionToggle.h"
#include "SkinWidgets.h"

#include <QTest>

namespace {

QPixmap dot()
{
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::darkGray);
    return pixmap;
}

// A window with one cell of three pictures that log their events.
struct CellFixture {
    QWidget window;
    OptionToggle *cell = new OptionToggle(&window);
    PictureBox *back = nullptr, *middle = nullptr, *front = nullptr;
    QStringList log;

    CellFixture()
    {
        window.resize(100, 100);
        cell->setGeometry(40, 40, 10, 10);
        back = cell->addPicture("back", dot(), true);
        middle = cell->addPicture("middle", dot(), true);
        front = cell->addPicture("front", dot(), false);
        for (QWidget *picture : {static_cast<QWidget *>(back), static_cast<QWidget *>(middle)}) {
            const QString name = picture->objectName();
            cell->setHandlers(
                picture, [this, picture, name] { log << name + " down"; picture->hide(); },
                [this, name] { log << name + " up"; });
        }
        window.show();
    }
};

// Mouse events through the window, as the window system delivers them.
void press(QWidget *widget, Qt::MouseButton button, QPoint at)
{
    QTest::mousePress(widget->window()->windowHandle(), button, {}, widget->mapTo(widget->window(), at));
}

void release(QWidget *widget, Qt::MouseButton button, QPoint at)
{
    const QPoint inWindow = widget->mapTo(widget->window(), at);
    QTest::mouseMove(widget->window()->windowHandle(), inWindow);
    QTest::mouseRelease(widget->window()->windowHandle(), button, {}, inWindow);
}

} // namespace

class TestOptionToggle : public QObject {
    Q_OBJECT

private slots:
    void picturesFrontToBack();
    void frontVisiblePictureTakesThePress_data();
    void frontVisiblePictureTakesThePress();
    void releaseReachesTheHiddenPictureElsewhere_data();
    void releaseReachesTheHiddenPictureElsewhere();
    void secondButtonBelongsToTheSamePress();
};

void TestOptionToggle::picturesFrontToBack()
{
    CellFixture f;
    QCOMPARE(f.cell->frontToBack(), (QList<QWidget *>{f.front, f.middle, f.back}));
    for (QWidget *picture : f.cell->frontToBack())
        QCOMPARE(picture->geometry(), QRect(0, 0, 10, 10));
}

void TestOptionToggle::frontVisiblePictureTakesThePress_data()
{
    QTest::addColumn<bool>("frontShown");
    QTest::addColumn<bool>("middleShown");
    QTest::addColumn<bool>("backShown");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("middle over back") << false << true << true << QStringList{"middle down", "middle up"};
    QTest::newRow("back alone") << false << false << true << QStringList{"back down", "back up"};
    // The front picture has no handlers: it takes the press and nothing happens.
    QTest::newRow("front without handlers") << true << true << true << QStringList{};
    QTest::newRow("nothing shown") << false << false << false << QStringList{};
}

void TestOptionToggle::frontVisiblePictureTakesThePress()
{
    QFETCH(bool, frontShown);
    QFETCH(bool, middleShown);
    QFETCH(bool, backShown);
    CellFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.front->setVisible(frontShown);
    f.middle->setVisible(middleShown);
    f.back->setVisible(backShown);
    press(f.cell, Qt::LeftButton, QPoint(5, 5));
    release(f.cell, Qt::LeftButton, QPoint(5, 5));
    QTEST(f.log, "log");
}

void TestOptionToggle::releaseReachesTheHiddenPictureElsewhere_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("releaseAt");
    for (const auto &[buttonName, button] : {std::pair{"left", Qt::LeftButton}, std::pair{"right", Qt::RightButton},
                                             std::pair{"middle", Qt::MiddleButton}}) {
        QTest::addRow("%s, inside", buttonName) << button << QPoint(5, 5);
        QTest::addRow("%s, outside", buttonName) << button << QPoint(-30, 45);
    }
}

void TestOptionToggle::releaseReachesTheHiddenPictureElsewhere()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, releaseAt);
    CellFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    press(f.cell, button, QPoint(5, 5));
    QVERIFY(f.middle->isHidden());
    release(f.cell, button, releaseAt);
    QCOMPARE(f.log, (QStringList{"middle down", "middle up"}));
}

void TestOptionToggle::secondButtonBelongsToTheSamePress()
{
    CellFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    press(f.cell, Qt::LeftButton, QPoint(5, 5));
    press(f.cell, Qt::RightButton, QPoint(5, 5));
    release(f.cell, Qt::LeftButton, QPoint(5, 5));
    release(f.cell, Qt::RightButton, QPoint(5, 5));
    QCOMPARE(f.log, (QStringList{"middle down", "middle up"}));
}

QTEST_MAIN(TestOptionToggle)
#include "tst_optiontoggle.moc"
