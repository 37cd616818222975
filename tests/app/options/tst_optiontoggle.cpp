// An option cell: the front-most visible picture takes a press, and the
// release goes back to it even when the press hid it and the pointer left; a
// double click is two presses; Space and Enter press it from the keyboard;
// assistive technology sees a radio button or a check box.

#include "OptionToggle.h"
#include "SkinWidgets.h"

#include <QAccessible>
#include <QTest>

namespace {

// Gives each picture the same 10x10 filled pixmap, matching the cell's 10x10 size, so every
// picture covers the whole cell and the point (5, 5) lies on all three.
QPixmap dot()
{
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::darkGray);
    return pixmap;
}

// A window with one cell of three pictures that log their events.
struct CellFixture {
    // Declared before cell because cell is built with &window as its parent; the window's
    // destruction then deletes the cell and its pictures.
    QWidget window;
    OptionToggle *cell = new OptionToggle(&window);
    PictureBox *back = nullptr, *middle = nullptr, *front = nullptr;
    // Each handler appends the picture's object name plus " down" or " up", so the list records
    // the order in which the cell called the handlers.
    QStringList log;

    CellFixture()
    {
        window.resize(100, 100);
        // The cell sits at (40, 40) in a 100x100 window, so the cell point (-30, 45) used by the
        // release tests maps to window point (10, 85): inside the window but off the cell.
        cell->setGeometry(40, 40, 10, 10);
        back = cell->addPicture("back", dot(), true);
        middle = cell->addPicture("middle", dot(), true);
        front = cell->addPicture("front", dot(), false);
        // Only back and middle get handlers; front gets none. The lambdas capture this, so the
        // fixture must stay where it was built while the cell can call them.
        for (QWidget *picture : {static_cast<QWidget *>(back), static_cast<QWidget *>(middle)}) {
            const QString name = picture->objectName();
            // The down handler hides its own picture, which lets the tests check that the release
            // still reaches a picture that is no longer visible, and that a later press falls
            // through to the picture behind.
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
    // Sends through the QWindow with the point mapped into window coordinates, so Qt's own
    // delivery picks the receiving widget, not the test.
    QTest::mousePress(widget->window()->windowHandle(), button, {}, widget->mapTo(widget->window(), at));
}

void release(QWidget *widget, Qt::MouseButton button, QPoint at)
{
    const QPoint inWindow = widget->mapTo(widget->window(), at);
    // Moves the pointer to the release point first, so a release outside the cell comes with the
    // pointer already gone from it.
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
    void doubleClickIsTwoPresses_data();
    void doubleClickIsTwoPresses();
    void keyboardPresses_data();
    void keyboardPresses();
    void spaceHeldWhenTheFocusLeavesEndsThePress();
    void accessibleAsRadioButtonOrCheckBox_data();
    void accessibleAsRadioButtonOrCheckBox();
};

void TestOptionToggle::picturesFrontToBack()
{
    CellFixture f;
    // The picture added last is the front-most, and every picture fills the cell, which is why one
    // press point hits all three.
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
    // With every picture hidden, the test expects no handler to run.
    QTest::newRow("nothing shown") << false << false << false << QStringList{};
}

void TestOptionToggle::frontVisiblePictureTakesThePress()
{
    QFETCH(bool, frontShown);
    QFETCH(bool, middleShown);
    QFETCH(bool, backShown);
    CellFixture f;
    // Waits for exposure before sending window-level events; visibility is set afterwards, before
    // the press.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.front->setVisible(frontShown);
    f.middle->setVisible(middleShown);
    f.back->setVisible(backShown);
    press(f.cell, Qt::LeftButton, QPoint(5, 5));
    release(f.cell, Qt::LeftButton, QPoint(5, 5));
    // The front-most visible picture is hidden by its own down handler, yet its own "up" is
    // expected, not one from the picture uncovered behind it.
    QTEST(f.log, "log");
}

void TestOptionToggle::releaseReachesTheHiddenPictureElsewhere_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("releaseAt");
    // Three buttons times two release points give six rows, named like "right, outside".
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
    // Confirms the down handler ran and hid middle before the release, so the release cannot reach
    // it by hit-testing.
    QVERIFY(f.middle->isHidden());
    release(f.cell, button, releaseAt);
    // One up for middle whatever the button or release point, and back, now uncovered, gets
    // nothing.
    QCOMPARE(f.log, (QStringList{"middle down", "middle up"}));
}

void TestOptionToggle::secondButtonBelongsToTheSamePress()
{
    CellFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    press(f.cell, Qt::LeftButton, QPoint(5, 5));
    // A second button while the first is held is expected to start no new press: back, uncovered
    // by the first press, gets no down.
    press(f.cell, Qt::RightButton, QPoint(5, 5));
    release(f.cell, Qt::LeftButton, QPoint(5, 5));
    release(f.cell, Qt::RightButton, QPoint(5, 5));
    // Exactly one up for the two releases.
    QCOMPARE(f.log, (QStringList{"middle down", "middle up"}));
}

void TestOptionToggle::doubleClickIsTwoPresses_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
}

void TestOptionToggle::doubleClickIsTwoPresses()
{
    QFETCH(Qt::MouseButton, button);
    CellFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    // Through the window, so the window system makes the second press a double click.
    QTest::mouseDClick(f.window.windowHandle(), button, {}, f.cell->mapTo(&f.window, QPoint(5, 5)));

    // The first press hid the middle picture, so the second goes to the back one.
    QCOMPARE(f.log, (QStringList{"middle down", "middle up", "back down", "back up"}));
}

void TestOptionToggle::keyboardPresses_data()
{
    // Each step: a key, pressed ("+") or released ("-"); "*" marks a repeat of a held key.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("log");
    // Space presses on key down and leaves the up for the key release.
    QTest::newRow("space down, then up") << QStringList{"+space"} << QStringList{"middle down"};
    QTest::newRow("space down and up") << QStringList{"+space", "-space"} << QStringList{"middle down", "middle up"};
    // Auto-repeated presses and releases of a held Space add nothing; only the final plain release
    // ends the press.
    QTest::newRow("space held and repeating")
        << QStringList{"+space", "+space*", "-space*", "+space*", "-space"} << QStringList{"middle down", "middle up"};
    // Enter gives down and up on the key press itself, as the keypad row shows with no release at
    // all; the release adds nothing.
    QTest::newRow("enter") << QStringList{"+enter", "-enter"} << QStringList{"middle down", "middle up"};
    QTest::newRow("enter on the keypad") << QStringList{"+keypad enter"} << QStringList{"middle down", "middle up"};
    QTest::newRow("enter held and repeating") << QStringList{"+enter", "+enter*", "+enter*", "-enter"}
                                              << QStringList{"middle down", "middle up"};
    // Two fresh Enter presses are two presses: the first hid middle, so the second goes to back.
    QTest::newRow("two enters") << QStringList{"+enter", "+enter"}
                                << QStringList{"middle down", "middle up", "back down", "back up"};
    // While Space holds the cell, Enter is ignored and the Space release ends the one press.
    QTest::newRow("enter while space holds the cell") << QStringList{"+space", "+enter", "-space"}
                                                      << QStringList{"middle down", "middle up"};
    QTest::newRow("other keys do nothing") << QStringList{"+a", "-a", "+escape"} << QStringList{};
}

void TestOptionToggle::keyboardPresses()
{
    QFETCH(QStringList, steps);
    CellFixture f;
    // Key events need an active window and focus on the cell, hence waiting for activation rather
    // than exposure only.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.cell->setFocus(Qt::TabFocusReason);
    QVERIFY(f.cell->hasFocus());
    // Qt::Key_Return is the main Enter key and Qt::Key_Enter the keypad one, hence both.
    const QHash<QString, Qt::Key> keys = {{"space", Qt::Key_Space}, {"enter", Qt::Key_Return},
                                          {"keypad enter", Qt::Key_Enter}, {"a", Qt::Key_A},
                                          {"escape", Qt::Key_Escape}};
    for (QString step : steps) {
        const bool down = step.startsWith('+');
        const bool repeat = step.endsWith('*');
        // For "+space*": down and repeat are true and the name becomes "space", since mid(1) drops
        // the sign and remove('*') the mark.
        step = step.mid(1).remove('*');
        // simulateEvent carries the repeat flag into the key event, which the steps need for
        // auto-repeat.
        if (down)
            QTest::simulateEvent(f.cell, true, keys.value(step), {}, QString(), repeat);
        else
            QTest::simulateEvent(f.cell, false, keys.value(step), {}, QString(), repeat);
    }
    QTEST(f.log, "log");
}

void TestOptionToggle::spaceHeldWhenTheFocusLeavesEndsThePress()
{
    CellFixture f;
    auto *other = new QWidget(&f.window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.cell->setFocus(Qt::TabFocusReason);
    QTest::keyPress(f.cell, Qt::Key_Space);
    // The key press gives down only; the up is expected to come from the focus moving away, not
    // from a key release.
    QCOMPARE(f.log, QStringList{"middle down"});

    other->setFocus(Qt::MouseFocusReason);
    // Retries while processing events, so an up sent on a later event-loop pass still counts.
    QTRY_COMPARE(f.log, (QStringList{"middle down", "middle up"}));
    // Space coming up later, on the other widget, is no second release.
    QTest::keyRelease(other, Qt::Key_Space);
    QCOMPARE(f.log, (QStringList{"middle down", "middle up"}));
}

void TestOptionToggle::accessibleAsRadioButtonOrCheckBox_data()
{
    QTest::addColumn<OptionToggle::Kind>("kind");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::newRow("one of a group") << OptionToggle::Kind::Choice << QAccessible::RadioButton;
    QTest::newRow("on its own") << OptionToggle::Kind::Switch << QAccessible::CheckBox;
}

void TestOptionToggle::accessibleAsRadioButtonOrCheckBox()
{
    QFETCH(OptionToggle::Kind, kind);
    CellFixture f;
    // The second argument is the picture the checked state follows: middle starts shown, so the
    // cell reads as checked until its handler hides it.
    f.cell->setKind(kind, f.middle);
    f.cell->setAccessibleName("an option");
    // queryAccessibleInterface can return nullptr, hence the check before use.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(f.cell);
    QVERIFY(accessible);
    QTEST(accessible->role(), "role");
    QCOMPARE(accessible->text(QAccessible::Name), QString("an option"));
    QVERIFY(accessible->state().checkable);
    QVERIFY(accessible->state().checked); // its yes picture is shown
    QVERIFY(accessible->state().focusable);

    // Its press action is a press and a release.
    QAccessibleActionInterface *actions = accessible->actionInterface();
    QVERIFY(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Runs both handlers like a real press and release; the down handler hides middle, which the
    // checked state then reflects.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(f.log, (QStringList{"middle down", "middle up"}));
    QVERIFY(!accessible->state().checked); // the handler hid the yes picture
}

QTEST_MAIN(TestOptionToggle)
#include "tst_optiontoggle.moc"
