// The options panel: its fold-out animation, the press-and-release of the
// output choice and of the skip option with every mouse button, and the
// folder chooser.

#include "AppFolderFixture.h"
#include "Dialogs.h"
#include "OptionToggle.h"
#include "SkinWidgets.h"
#include "qbProgressBar/Identity.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The output choice as the panel shows it, with every flag it touches.
QString outputState(Form1 &form)
{
    // isHidden() reflects only a widget's own show/hide state, so the string comes out the same
    // whether or not the window or a parent is visible at the time.
    const auto shown = [](QWidget *w) { return !w->isHidden(); };
    QStringList flags;
    // The ten widgets are read in this fixed order, so every expected string in chosenState() must
    // list names in this order; the mousedown pictures are included so a pressed picture left
    // showing makes the comparison fail.
    for (QWidget *w : {static_cast<QWidget *>(form.gleicher_ordner_yes), static_cast<QWidget *>(form.gleicher_ordner_no),
                       static_cast<QWidget *>(form.same_dir_mousedown), static_cast<QWidget *>(form.neuer_ordner_yes),
                       static_cast<QWidget *>(form.neuer_ordner_no), static_cast<QWidget *>(form.new_dir_mousedown),
                       static_cast<QWidget *>(form.cf_yes), static_cast<QWidget *>(form.cf_no),
                       static_cast<QWidget *>(form.cf_mousedown), static_cast<QWidget *>(form.custom_folder)}) {
        if (shown(w))
            flags << w->objectName();
    }
    // The name box's enabled state is appended after all the pictures, e.g. "gleicher_ordner_no
    // neuer_ordner_yes cf_no neuer_ordner enabled" for the new-subfolder choice.
    if (form.neuer_ordner->isEnabled())
        flags << "neuer_ordner enabled";
    return flags.join(' ');
}

// Settings that start the window in each output choice.
QStringList startIn(const QString &choice)
{
    // Any choice other than "same" or "new" falls through to the custom settings below.
    if (choice == "same")
        return {"same_directory=true", "cfyn=false", "new_directory_name=Resized", "language=Deutsch"};
    if (choice == "new")
        return {"same_directory=false", "cfyn=false", "new_directory_name=Resized", "language=Deutsch"};
    // The custom start keeps same_directory=true and adds cfyn=true with a folder path, so it
    // shows which flag the form gives way to when both are set.
    return {"same_directory=true", "cfyn=true", "custom_folder=/srv/bilder", "new_directory_name=Resized",
            "language=Deutsch"};
}

// Each choice as a press-and-release on it leaves it.
const QMap<QString, QString> &chosenState()
{
    // Only three keys exist; value() on any other choice returns an empty string, which could
    // never match outputState().
    static const QMap<QString, QString> states = {
        {"same", "gleicher_ordner_yes neuer_ordner_no cf_no"},
        {"new", "gleicher_ordner_no neuer_ordner_yes cf_no neuer_ordner enabled"},
        {"custom", "gleicher_ordner_no neuer_ordner_no cf_yes custom_folder"},
    };
    return states;
}

// The cell is taken as the parent of the choice's no picture, which is the OptionToggle that also
// holds the yes and mousedown pictures; any unknown choice yields the custom cell.
QWidget *cellOf(Form1 &form, const QString &choice)
{
    if (choice == "same")
        return form.gleicher_ordner_no->parentWidget();
    if (choice == "new")
        return form.neuer_ordner_no->parentWidget();
    return form.cf_no->parentWidget();
}

// Mouse events through the window, as the window system delivers them: the
// window decides which widget gets each one (and keeps the pointer for the
// widget that took the press).
void press(QWidget *widget, Qt::MouseButton button, QPoint at)
{
    // Sending the press to the window handle at window coordinates lets Qt pick the target and
    // grab the mouse for it, so a later release away from the widget still reaches the widget that
    // was pressed.
    QTest::mousePress(widget->window()->windowHandle(), button, {}, widget->mapTo(widget->window(), at));
}

void releaseAt(QWidget *widget, Qt::MouseButton button, QPoint at)
{
    // The pointer is moved before the release so that a release point away from the press point,
    // even with negative coordinates, arrives as the end of a drag rather than a jump.
    const QPoint inWindow = widget->mapTo(widget->window(), at);
    QTest::mouseMove(widget->window()->windowHandle(), inWindow);
    QTest::mouseRelease(widget->window()->windowHandle(), button, {}, inWindow);
}

void click(QWidget *widget, Qt::MouseButton button)
{
    // Press and release at the same inner point, so the release always lands inside the widget.
    press(widget, button, QPoint(5, 5));
    releaseAt(widget, button, QPoint(5, 5));
}

void openAndShow(Form1 &form)
{
    // 6450 twips is the open height, 430 pixels at 15 twips per pixel, so the option cells are
    // laid out before the window is shown.
    form.setHeightTwips(6450.0f);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

} // namespace

class TestOptionsPanel : public QObject {
    Q_OBJECT

private slots:
    // Qt runs cleanup after every test function, once per data row; resetting the handler keeps
    // folderChooser's lambda, which captures locals by reference, from outliving its row.
    void cleanup() { dialogs::setFolderBrowserHandler({}); }

    void animation_data();
    void animation();
    void optionenButtonOpensAndCloses();
    void drawingOrder_data();
    void drawingOrder();
    void outputChoice_data();
    void outputChoice();
    void choiceFromOddStartStates_data();
    void choiceFromOddStartStates();
    void newSubfolderTakesFocusAndKeepsText();
    void skipSmallerFlips_data();
    void skipSmallerFlips();
    void folderChooser_data();
    void folderChooser();
};

void TestOptionsPanel::animation_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<float>("end");
    // Each row's step count is the distance over 5 twips: 6450−4215 = 2235 gives 447, 6465−4215 =
    // 2250 gives 450, 5000−4215 = 785 gives 157.
    QTest::newRow("closed opens") << 4215.0f << 447 << 6450.0f;
    QTest::newRow("open closes") << 6450.0f << 447 << 4215.0f;
    QTest::newRow("half open closes") << 5000.0f << 157 << 4215.0f;
    // From 4217 a single 5-twip step reaches 4212, below the closed height, and the animation
    // stops there rather than snapping back to 4215.
    QTest::newRow("between steps closes") << 4217.0f << 1 << 4212.0f;
    QTest::newRow("above open closes") << 6465.0f << 450 << 4215.0f;
    // A start below the closed height yields no heights at all, yet the checks below still expect
    // the status cleared and one progress-bar put.
    QTest::newRow("below closed stays") << 4000.0f << 0 << 4000.0f;
}

void TestOptionsPanel::animation()
{
    QFETCH(float, start);
    QFETCH(int, steps);
    auto bar = std::make_shared<FakeBar>();
    QLabel status("Fertig!");
    OptionsView view;
    view.progress02 = bar;
    view.cur_work_on = &status;

    // The returned list holds only the heights after the start, one per step.
    const QList<float> heights = optionen_Click(view, start);

    QCOMPARE(heights.size(), steps);
    float previous = start;
    for (float height : heights) {
        // Because previous starts at start, the first step is also checked to be exactly 5 twips
        // from the starting height.
        QCOMPARE(qAbs(height - previous), 5.0f);
        previous = height;
    }
    QTEST(previous, "end");
    QCOMPARE(status.text(), QString());
    // Exactly one put per toggle, with a value of type short and 0, whatever the number of steps.
    QCOMPARE(bar->puts.size(), 1);
    QCOMPARE(bar->puts.first().first, qb::DispIdValue);
    QCOMPARE(bar->puts.first().second.typeId(), QMetaType::Short);
    QCOMPARE(bar->puts.first().second.toInt(), 0);
}

void TestOptionsPanel::optionenButtonOpensAndCloses()
{
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    Form1 &form = *loaded.form;
    form.showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.cur_work_on->setText("Bearbeite: a.jpg");
    form.status_prozent->setText("3/10 | 30%");

    // Opening clears only the current-file label; the percentage text stays, and 6450 twips must
    // come out as 430 pixels.
    QTest::mouseClick(form.optionen, Qt::LeftButton);
    QCOMPARE(form.heightTwips(), 6450.0f);
    QCOMPARE(form.height(), 430);
    QCOMPARE(form.cur_work_on->text(), QString());
    QCOMPARE(form.status_prozent->text(), QString("3/10 | 30%"));
    QCOMPARE(loaded.bar->puts.size(), 1);

    // The second click closes the panel to 4215 twips, 281 pixels, and adds a second put.
    QTest::mouseClick(form.optionen, Qt::LeftButton);
    QCOMPARE(form.heightTwips(), 4215.0f);
    QCOMPARE(form.height(), 281);
    QCOMPARE(loaded.bar->puts.size(), 2);
    QCOMPARE(loaded.bar->puts.last().first, qb::DispIdValue);
}

void TestOptionsPanel::drawingOrder_data()
{
    QTest::addColumn<QString>("front");
    QTest::addColumn<QString>("middle");
    QTest::addColumn<QString>("back");
    QTest::newRow("same folder") << "same_dir_mousedown" << "gleicher_ordner_yes" << "gleicher_ordner_no";
    QTest::newRow("new subfolder") << "new_dir_mousedown" << "neuer_ordner_no" << "neuer_ordner_yes";
    // In the custom-folder cell the yes picture is in front and the mousedown picture at the back,
    // unlike the other three cells, where the mousedown picture is in front.
    QTest::newRow("custom folder") << "cf_yes" << "cf_no" << "cf_mousedown";
    QTest::newRow("skip smaller") << "kleinere_mousedown" << "kleinere_yes" << "kleinere_no";
}

void TestOptionsPanel::drawingOrder()
{
    QFETCH(QString, front);
    // The form is never shown here; only the stacking order inside the cell is read.
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    auto *cell = qobject_cast<OptionToggle *>(form.findChild<QWidget *>(front)->parentWidget());
    QVERIFY(cell);
    QStringList order;
    for (QWidget *picture : cell->frontToBack())
        order << picture->objectName();
    // value() returns an empty string past the end, so a short list fails on the names before the
    // size check.
    QTEST(order.value(0), "front");
    QTEST(order.value(1), "middle");
    QTEST(order.value(2), "back");
    QCOMPARE(order.size(), 3);
}

void TestOptionsPanel::outputChoice_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("releaseOutside");

    const std::pair<const char *, Qt::MouseButton> buttons[] = {
        {"left", Qt::LeftButton}, {"right", Qt::RightButton}, {"middle", Qt::MiddleButton}};
    // Every start choice times every pressed choice times three buttons times two release places
    // gives 54 rows.
    for (const char *from : {"same", "new", "custom"}) {
        for (const char *pressed : {"same", "new", "custom"}) {
            for (const auto &[buttonName, button] : buttons) {
                for (bool outside : {false, true}) {
                    QTest::addRow("%s, press %s, %s, release %s", from, pressed, buttonName, outside ? "outside" : "inside")
                        << QString(from) << QString(pressed) << button << outside;
                }
            }
        }
    }
}

void TestOptionsPanel::outputChoice()
{
    QFETCH(QString, from);
    QFETCH(QString, pressed);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, releaseOutside);
    AppFolderFixture folder;
    LoadedForm loaded(folder, startIn(from));
    Form1 &form = *loaded.form;
    openAndShow(form);
    const QString before = outputState(form);
    QWidget *cell = cellOf(form, pressed);
    // Pressing the choice already made must leave the state exactly as it was, whichever button
    // and wherever it is released.
    const bool madeAlready = from == pressed;

    press(cell, button, QPoint(4, 6));
    if (!madeAlready) {
        // Held down: the pressed picture, neither yes nor no.
        QList<QWidget *> shown;
        for (QWidget *picture : qobject_cast<OptionToggle *>(cell)->frontToBack()) {
            if (!picture->isHidden())
                shown << picture;
        }
        // While held down only one picture of the cell may be visible, and its name must contain
        // mousedown.
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first()->objectName().contains("mousedown"));
    }
    // The outside point lies well away from the cell; the expected result is the same either way,
    // so a release outside still commits the pressed choice.
    releaseAt(cell, button, releaseOutside ? QPoint(250, -150) : QPoint(4, 6));

    QCOMPARE(outputState(form), madeAlready ? before : chosenState().value(pressed));
    // The skip option is not part of the group.
    QVERIFY(!form.kleinere_no->isHidden());
    QVERIFY(form.kleinere_yes->isHidden());
}

void TestOptionsPanel::choiceFromOddStartStates_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("after"); // empty: as before the press

    const QStringList noOutputKeys{"language=Deutsch"};
    // Settings that turn off the same folder and turn on the custom folder, with no new-directory
    // name given.
    const QStringList customOverNew{"same_directory=false", "cfyn=true", "custom_folder=/srv/bilder", "language=Deutsch"};
    // Both same-folder pictures shown, the custom folder's cell empty.
    QTest::newRow("no output keys, press same") << noOutputKeys << "same" << "";
    QTest::newRow("no output keys, press custom") << noOutputKeys << "custom" << "";
    // From the state without output keys, only pressing the new-subfolder cell changes anything.
    QTest::newRow("no output keys, press new") << noOutputKeys << "new" << chosenState().value("new");
    // The custom folder with its no picture beneath and the name box enabled.
    QTest::newRow("custom over new, press custom") << customOverNew << "custom" << "";
    QTest::newRow("custom over new, press same") << customOverNew << "same" << chosenState().value("same");
    QTest::newRow("custom over new, press new") << customOverNew << "new" << chosenState().value("new");
}

void TestOptionsPanel::choiceFromOddStartStates()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, pressed);
    QFETCH(QString, after);
    AppFolderFixture folder;
    LoadedForm loaded(folder, settings);
    Form1 &form = *loaded.form;
    openAndShow(form);
    const QString before = outputState(form);

    // A plain left click inside the cell, pressed and released at the same point.
    click(cellOf(form, pressed), Qt::LeftButton);

    QCOMPARE(outputState(form), after.isEmpty() ? before : after);
}

void TestOptionsPanel::newSubfolderTakesFocusAndKeepsText()
{
    AppFolderFixture folder;
    LoadedForm loaded(folder, startIn("same"));
    Form1 &form = *loaded.form;
    openAndShow(form);
    // The window has to be active before the name box can receive focus.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.neuer_ordner->setText("kleiner");

    // The right button selects the new-subfolder choice as well; focus arrives later, which is why
    // QTRY_VERIFY polls for it.
    click(cellOf(form, "new"), Qt::RightButton);
    QVERIFY(form.neuer_ordner->isEnabled());
    QTRY_VERIFY(form.neuer_ordner->hasFocus());

    // Leaving the new-subfolder choice disables the name box without clearing its text.
    click(cellOf(form, "custom"), Qt::LeftButton);
    QVERIFY(!form.neuer_ordner->isEnabled());
    QCOMPARE(form.neuer_ordner->text(), QString("kleiner"));
    QVERIFY(!form.custom_folder->isHidden());
    // The custom start is not used here, so the path label has nothing to show.
    QCOMPARE(form.cf_path->text(), QString()); // same_directory=true, no custom folder set

    click(cellOf(form, "same"), Qt::LeftButton);
    QVERIFY(form.custom_folder->isHidden());
    QCOMPARE(form.neuer_ordner->text(), QString("kleiner"));
}

void TestOptionsPanel::skipSmallerFlips_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("releaseOutside");
    // The rows cover each button once; only the right-button row releases away from the cell.
    QTest::newRow("left") << Qt::LeftButton << false;
    QTest::newRow("right, released outside") << Qt::RightButton << true;
    QTest::newRow("middle") << Qt::MiddleButton << false;
}

void TestOptionsPanel::skipSmallerFlips()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, releaseOutside);
    AppFolderFixture folder;
    LoadedForm loaded(folder, startIn("new"));
    Form1 &form = *loaded.form;
    openAndShow(form);
    const QString output = outputState(form);
    QWidget *cell = form.kleinere_no->parentWidget();
    // (-150, 60) lies to the left of the cell, outside it.
    const QPoint releasePoint = releaseOutside ? QPoint(-150, 60) : QPoint(5, 5);

    // Starting from off, three press-and-release cycles must give on, off, on: every release flips
    // the option, even one outside the cell.
    for (bool on : {true, false, true}) {
        press(cell, button, QPoint(5, 5));
        // While held down only the mousedown picture is visible; yes and no are both hidden.
        QVERIFY(!form.kleinere_mousedown->isHidden());
        QVERIFY(form.kleinere_yes->isHidden() && form.kleinere_no->isHidden());
        releaseAt(cell, button, releasePoint);
        QCOMPARE(!form.kleinere_yes->isHidden(), on);
        QCOMPARE(!form.kleinere_no->isHidden(), !on);
        QVERIFY(form.kleinere_mousedown->isHidden());
    }
    // Flipping the skip option never changes the output-choice flags.
    QCOMPARE(outputState(form), output);
}

void TestOptionsPanel::folderChooser_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("answer"); // empty: cancelled
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<QString>("after");
    // The chooser opens at the shown folder, or at "/" when none is shown; a cancel (empty answer)
    // keeps what was shown.
    QTest::newRow("nothing chosen yet, cancelled") << "" << "" << "/" << "";
    QTest::newRow("nothing chosen yet, a folder") << "" << "/home/anna/Bilder" << "/" << "/home/anna/Bilder";
    QTest::newRow("a folder, cancelled") << "/srv/out" << "" << "/srv/out" << "/srv/out";
    QTest::newRow("a folder, another") << "/srv/out" << "/media/usb/" << "/srv/out" << "/media/usb/";
    QTest::newRow("the root") << "/srv/out" << "/" << "/srv/out" << "/";
    // The answer is taken as given, with leading, inner and trailing blanks and a trailing slash
    // kept as they are.
    QTest::newRow("blanks kept") << "" << "/srv/ Urlaub 2026 " << "/" << "/srv/ Urlaub 2026 ";
}

void TestOptionsPanel::folderChooser()
{
    QFETCH(QString, shown);
    QFETCH(QString, answer);
    AppFolderFixture folder;
    LoadedForm loaded(folder, startIn("custom"));
    Form1 &form = *loaded.form;
    // The shown folder is written through the run options before the click, so the chooser starts
    // from it rather than from the start settings.
    batch::RunOptions chosen = form.runOptions();
    chosen.customFolder = shown;
    form.setRunOptions(chosen);
    QStringList instructions;
    QWidget *owner = nullptr;
    // The handler stands in for the dialog, records its parent and instruction, and returns the
    // row's answer; cleanup() removes it afterwards.
    dialogs::setFolderBrowserHandler([&](QWidget *parent, const QString &instruction) {
        owner = parent;
        instructions << instruction;
        return answer;
    });

    // click() emits the button's click synchronously, so the handler has already run when the
    // checks below execute.
    form.custom_folder->click();

    QCOMPARE(instructions.size(), 1);
    QTEST(instructions.first(), "instruction");
    QCOMPARE(owner, &form);
    QTEST(form.cf_path->text(), "after");
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestOptionsPanel)
#include "tst_optionspanel.moc"
