// The main window as laid out: every control with its kind, place, text and
// state, the keyboard order and what the keyboard does, the stacking, the
// look, dragging, the close picture, the "Info" link, the help button and the
// save button.

#include "AppFolderFixture.h"
#include "BatchInputGuard.h"
#include "com/Automation.h"
#include "ControlLayout.h"
#include "Credits.h"
#include "FakeImaging.h"
#include "FilePath.h"
#include "Dialogs.h"
#include "HelpWindow.h"
#include "OptionToggle.h"
#include "Skin.h"
#include "SkinLook.h"
#include "SkinWidgets.h"
#include "WindowDrag.h"
#include "qbProgressBar/Identity.h"
#include "define_global_vars.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

namespace {

// Looks up a control by object name anywhere under the window. It returns null when no child has
// that name, so callers that index a table by name check the result with QVERIFY2 before using it.
QWidget *control(Form1 &form, const QString &name)
{
    return form.findChild<QWidget *>(name);
}

// Sorts the window's children into two groups for the stacking check. QLabel subclasses and
// OptionToggle cells count as light. Every other widget, such as a button, text box or list,
// counts as windowed.
bool isWindowedKind(const QWidget *widget)
{
    // The class-name check through inherits() lets this compile without OptionToggle's type. It
    // still matches any subclass that declares Q_OBJECT.
    return !qobject_cast<const QLabel *>(widget) && !widget->inherits("OptionToggle");
}

// The keyboard order as laid out: the control table's Tab column, then the
// option cells from the top of the panel down.
const QStringList fullTabChain = {"Drive1",       "Dir1",          "File1",          "optionen",
                                  "Command2",     "umwandeln_button", "Command4",    "select_all",
                                  "settings",     "neue_breite",   "neuer_ordner",   "loeschen",
                                  "custom_folder", "kleinere_toggle", "gleicher_ordner_toggle",
                                  "neuer_ordner_toggle", "cf_toggle"};

// The settings of a start, with the output choice and the skip option given.
QStringList startSettings(const QString &sameDirectory, const QString &cfyn, const QString &skipSmaller = "false")
{
    // Every other setting is fixed: width 500, subfolder name "Resized", custom folder
    // "/srv/klein", language Deutsch. So only the output choice and the skip option differ between
    // rows. For example, ("false", "true") gives same_directory=false and cfyn=true.
    return {"new_picture_width=500", "same_directory=" + sameDirectory, "new_directory_name=Resized",
            "override_smaller_pictures=" + skipSmaller, "cfyn=" + cfyn, "custom_folder=/srv/klein", "language=Deutsch"};
}

// The loaded window shown, active, with the panel open or covered.
bool showActive(Form1 &form, bool panelOpen)
{
    // The two heights decide whether the options panel shows. 4215 twips is 281 pixels, which is
    // exactly where options_back starts (y 281), so the panel is covered. 6450 twips is 430
    // pixels, the panel's bottom (281 + 149).
    form.setHeightTwips(panelOpen ? 6450.0f : 4215.0f);
    form.show();
    // The wait below can only succeed if the window is asked to become active. Key clicks sent to
    // the window handle are delivered to the focused widget only while the window is active.
    form.activateWindow();
    // Returns false if activation does not arrive within QTest's default timeout. Callers wrap the
    // result in QVERIFY so the test stops there.
    return QTest::qWaitForWindowActive(&form);
}

// Names the control that holds the application's keyboard focus. "(none)" stands for no focus, so
// comparisons against expected names never dereference null.
QString focusedName()
{
    QWidget *focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QString("(none)");
}

// Tab (or Shift+Tab) pressed until the focus is back where it started.
QStringList walkTabChain(Form1 &form, bool forward)
{
    // The walk starts with the control that already has the focus, so the returned list begins
    // with that name.
    QStringList visited{focusedName()};
    // Forty presses is more than twice the 17 controls in the full chain. A focus cycle that never
    // returns to the start therefore ends the walk instead of looping forever.
    for (int i = 0; i < 40; ++i) {
        // Backtab is sent together with Shift, which matches what a keyboard delivers for
        // Shift+Tab.
        QTest::keyClick(form.windowHandle(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        // The walk stops as soon as the focus returns to the start, so that name appears only
        // once, at the head. A chain that repeats a control before wrapping would show the repeat
        // in the list and fail the comparison.
        if (focusedName() == visited.first())
            break;
        visited << focusedName();
    }
    return visited;
}

} // namespace

// Most tests build a Form1 with a fake progress bar, or load one through AppFolderFixture and
// LoadedForm, and then check the result from the widgets. A few read the settings file or the
// captured dialog calls instead.
class TestForm1 : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function. hostsTheBarControlByName and unregisteredBarEndsStart point
    // SKALVO_COMPONENT_REGISTRY at their own registry. Unsetting it here stops a later test from
    // building its Form1 against that registry.
    void cleanup()
    {
        qunsetenv("SKALVO_COMPONENT_REGISTRY");
    }

    void geometry_data();
    void geometry();
    void asCreated_data();
    void asCreated();
    void windowProperties();
    void tableWithoutBarPlaceGivesNoRow();
    void heightKeptInTwips();
    void hostsTheBarControlByName();
    void unregisteredBarEndsStart();
    void tabOrder();
    void stacking();
    void look();
    void dragging_data();
    void dragging();
    void dragWithoutWindowManagerFollowsPointer_data();
    void dragWithoutWindowManagerFollowsPointer();
    void closePictureEndsEverythingWithoutSaving();
    void infoShowsOneCreditsWindow();
    void settingsButtonSavesTheControls();
    void convertsANameThatIsNotUtf8();
    void failedSaveSpeaksTheLanguageOfTheStart();
    void customFolderSurvivesSaveAndRestart();
    void pastedLineBreaksEndTheText_data();
    void pastedLineBreaksEndTheText();
    void helpButtonOpensTheGuide_data();
    void helpButtonOpensTheGuide();
    void tabChainVisitsEveryControlOnce_data();
    void tabChainVisitsEveryControlOnce();
    void foldingThePanelTakesTheFocusOut();
    void focusMarkIsClearlyVisible_data();
    void focusMarkIsClearlyVisible();
    void listsShowTheFocusRing_data();
    void listsShowTheFocusRing();
    void keysOnAFocusedCell_data();
    void keysOnAFocusedCell();
    void doubleClickOnACellIsTwoPresses_data();
    void doubleClickOnACellIsTwoPresses();
    void windowShortcuts_data();
    void windowShortcuts();
    void accessibleNamesAndRoles_data();
    void accessibleNamesAndRoles();
    void picturesFollowTheScreen();
};

// Each row gives a control's rectangle in window pixels. The yes, no and mousedown pictures of one
// option share a single rectangle because they are stacked in the same place, and only one is
// shown at a time.
void TestForm1::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("pixels");
    const QList<QPair<const char *, QRect>> rows = {
        {"info", {451, 10, 26, 16}},          {"Image1", {480, 8, 16, 15}},
        {"Dir1", {8, 48, 209, 141}},          {"File1", {231, 48, 257, 145}},
        {"Drive1", {8, 200, 209, 21}},        {"loeschen", {232, 200, 57, 17}},
        {"Command4", {302, 200, 82, 17}},     {"select_all", {396, 200, 93, 17}},
        {"cur_work_on", {170, 229, 199, 13}}, {"optionen", {8, 240, 83, 24}},
        {"Command2", {104, 240, 49, 24}},     {"umwandeln_button", {385, 240, 104, 24}},
        {"status_prozent", {242, 257, 81, 16}},
        {"options_back", {0, 281, 502, 149}}, {"Optionen01", {32, 300, 76, 14}},
        {"neue_breite", {109, 297, 43, 19}},  {"breiten_einheit", {155, 300, 34, 12}},
        {"kleinere_yes", {190, 301, 10, 10}}, {"kleinere_no", {190, 301, 10, 10}},
        {"kleinere_mousedown", {190, 301, 10, 10}},
        {"bereits_kleinere", {210, 300, 229, 14}},
        {"gleicher_ordner_yes", {13, 334, 10, 10}}, {"gleicher_ordner_no", {13, 334, 10, 10}},
        {"same_dir_mousedown", {13, 334, 10, 10}},
        {"Optionen02", {32, 333, 276, 14}},
        {"neuer_ordner_yes", {13, 360, 10, 10}}, {"neuer_ordner_no", {13, 360, 10, 10}},
        {"new_dir_mousedown", {13, 360, 10, 10}},
        {"Optionen03", {32, 359, 219, 14}},   {"neuer_ordner", {254, 356, 79, 19}},
        {"ordner_name", {339, 359, 91, 16}},
        {"cf_yes", {13, 387, 10, 10}},        {"cf_no", {13, 387, 10, 10}},
        {"cf_mousedown", {13, 387, 10, 10}},
        {"existing_folder", {32, 385, 157, 14}}, {"custom_folder", {190, 384, 89, 15}},
        {"cf_path", {32, 405, 364, 15}},      {"settings", {405, 397, 83, 24}},
    };
    // Structured bindings split each pair. The name becomes both the row tag and the first column.
    for (const auto &[name, pixels] : rows)
        QTest::newRow(name) << QString::fromLatin1(name) << pixels;
}

void TestForm1::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, pixels);
    // No application folder is loaded here, so positions are checked as built by the constructor,
    // before any settings are applied.
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    QWidget *widget = control(form, name);
    QVERIFY2(widget, qPrintable(name));
    // mapTo gives the control's top-left in window coordinates even when it sits inside another
    // widget. The size comes from the widget itself, so both the place and the size must match the
    // table.
    QCOMPARE(QRect(widget->mapTo(&form, QPoint(0, 0)), widget->size()), pixels);
}

// Records each control as created, before any settings load: its class name, text, tool tip,
// hidden flag and enabled flag. Both text boxes start disabled. The chooser, custom_folder, starts
// hidden.
void TestForm1::asCreated_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("info") << "info" << "SkinLabel" << "Info" << "" << false << true;
    QTest::newRow("Image1") << "Image1" << "PictureBox" << "" << "" << false << true;
    QTest::newRow("Dir1") << "Dir1" << "DirListBox" << "" << "" << false << true;
    QTest::newRow("File1") << "File1" << "FileListBox" << "" << "Dateien zum verkleinern auswählen" << false << true;
    QTest::newRow("Drive1") << "Drive1" << "DriveListBox" << "" << "" << false << true;
    QTest::newRow("loeschen") << "loeschen" << "PictureButton" << "" << "Löscht die ausgewählten Dateien" << false << true;
    QTest::newRow("Command4") << "Command4" << "PictureButton" << "" << "" << false << true;
    QTest::newRow("select_all") << "select_all" << "PictureButton" << "" << "" << false << true;
    QTest::newRow("cur_work_on") << "cur_work_on" << "SkinLabel" << "" << "" << false << true;
    QTest::newRow("optionen") << "optionen" << "PictureButton" << "" << "Optionen" << false << true;
    QTest::newRow("Command2") << "Command2" << "PictureButton" << "" << "Hilfe" << false << true;
    QTest::newRow("umwandeln_button") << "umwandeln_button" << "PictureButton" << "" << "Startet die Umwandlung" << false << true;
    QTest::newRow("status_prozent") << "status_prozent" << "SkinLabel" << "" << "" << false << true;
    QTest::newRow("options_back") << "options_back" << "PictureBox" << "" << "" << false << true;
    QTest::newRow("Optionen01") << "Optionen01" << "SkinLabel" << "Neue Bildbreite:" << "" << false << true;
    QTest::newRow("neue_breite") << "neue_breite" << "QLineEdit" << "500" << "" << false << false;
    QTest::newRow("breiten_einheit") << "breiten_einheit" << "SkinLabel" << "px" << "" << false << true;
    QTest::newRow("bereits_kleinere") << "bereits_kleinere" << "SkinLabel" << "bereits kleinere Dateien auslassen." << "" << false << true;
    QTest::newRow("Optionen02") << "Optionen02" << "SkinLabel" << "Bilder im selben Ordner mit Anhang _Resized speichern." << "" << false << true;
    QTest::newRow("Optionen03") << "Optionen03" << "SkinLabel" << "Im Bilder Ordner einen neuen Ordner anlegen:" << "" << false << true;
    QTest::newRow("neuer_ordner") << "neuer_ordner" << "QLineEdit" << "" << "" << false << false;
    QTest::newRow("ordner_name") << "ordner_name" << "SkinLabel" << "(Ordner Name)" << "" << false << true;
    QTest::newRow("existing_folder") << "existing_folder" << "SkinLabel" << "Bestehenden Zielordner wählen:" << "" << false << true;
    QTest::newRow("custom_folder") << "custom_folder" << "QPushButton" << "Ordner wählen" << "" << true << true;
    QTest::newRow("cf_path") << "cf_path" << "SkinLabel" << "" << "" << false << true;
    QTest::newRow("settings") << "settings" << "PictureButton" << "" << "Speichert die Einstellungen für Immer!" << false << true;
    QTest::newRow("gleicher_ordner_yes") << "gleicher_ordner_yes" << "PictureBox" << "" << "" << false << true;
    QTest::newRow("gleicher_ordner_no") << "gleicher_ordner_no" << "PictureBox" << "" << "" << false << true;
    QTest::newRow("same_dir_mousedown") << "same_dir_mousedown" << "PictureBox" << "" << "" << true << true;
    QTest::newRow("neuer_ordner_yes") << "neuer_ordner_yes" << "PictureBox" << "" << "" << true << true;
    QTest::newRow("neuer_ordner_no") << "neuer_ordner_no" << "PictureBox" << "" << "" << false << true;
    QTest::newRow("new_dir_mousedown") << "new_dir_mousedown" << "PictureBox" << "" << "" << true << true;
    QTest::newRow("cf_yes") << "cf_yes" << "PictureBox" << "" << "" << true << true;
    QTest::newRow("cf_no") << "cf_no" << "PictureBox" << "" << "" << true << true;
    QTest::newRow("cf_mousedown") << "cf_mousedown" << "PictureBox" << "" << "" << true << true;
    QTest::newRow("kleinere_yes") << "kleinere_yes" << "PictureBox" << "" << "" << true << true;
    QTest::newRow("kleinere_no") << "kleinere_no" << "PictureBox" << "" << "" << false << true;
    QTest::newRow("kleinere_mousedown") << "kleinere_mousedown" << "PictureBox" << "" << "" << true << true;
}

// The text column is checked only for labels, buttons and line edits. Other kinds, such as the
// list boxes, have no text checked, and their rows carry an empty string that is never read.
void TestForm1::asCreated()
{
    QFETCH(QString, name);
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    QWidget *widget = control(form, name);
    QVERIFY2(widget, qPrintable(name));
    // className() returns the most-derived class that declares Q_OBJECT. A kind like "SkinLabel"
    // therefore fails if a control is built as a plainer or a more specific class.
    QTEST(QString::fromLatin1(widget->metaObject()->className()), "kind");
    if (auto *label = qobject_cast<QLabel *>(widget))
        QTEST(label->text(), "text");
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QTEST(button->text(), "text");
    else if (auto *box = qobject_cast<QLineEdit *>(widget))
        QTEST(box->text(), "text");
    QTEST(widget->toolTip(), "toolTip");
    QTEST(widget->isHidden(), "hidden");
    QTEST(widget->isEnabled(), "enabled");
    // Labels and pictures never take the keyboard focus.
    if (qobject_cast<QLabel *>(widget))
        QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
}

// fakeBarFactory also fills barPlace with the rectangle the window asks for its progress bar. That
// lets the place be checked without a real bar control.
void TestForm1::windowProperties()
{
    auto bar = std::make_shared<FakeBar>();
    QRect barPlace;
    Form1 form(fakeBarFactory(bar, &barPlace));
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(form.windowTitle(), QString("Orvek - Skalvo"));
    QVERIFY(!form.windowIcon().isNull());
    QCOMPARE(form.pos(), QPoint(151, 128));
    QCOMPARE(form.size(), QSize(502, 431));
    // 6465 twips matches the 431-pixel height, at 15 twips per pixel. It is one pixel taller than
    // the open panel's 6450 (430 pixels).
    QCOMPARE(form.heightTwips(), 6465.0f);
    QCOMPARE(barPlace, QRect(170, 247, 200, 8));
    // The window stores the created bar as a COM IUnknown pointer. The comparison shows it holds
    // the very object the factory returned, not a wrapper around it.
    QCOMPARE(form.progress02, std::static_pointer_cast<com::IUnknown>(bar));
}

// firstOfKind scans the control table for the first row of a given kind and gives back a pointer
// to that row, or null when there is none. Both a table with the bar row removed and an empty
// table give null.
void TestForm1::tableWithoutBarPlaceGivesNoRow()
{
    const layout::Control *bar = layout::firstOfKind(layout::controls(), layout::Kind::ProgressBar);
    QVERIFY(bar);
    QCOMPARE(QString(bar->name), QString("progress02"));

    QList<layout::Control> withoutBar = layout::controls();
    withoutBar.removeIf([](const layout::Control &row) { return row.kind == layout::Kind::ProgressBar; });
    QCOMPARE(layout::firstOfKind(withoutBar, layout::Kind::ProgressBar), nullptr);
    QCOMPARE(layout::firstOfKind({}, layout::Kind::ProgressBar), nullptr);
}

// setHeightTwips keeps the twips value as stored and derives the pixel height by rounding. 4220
// twips is 281.33 pixels, shown as 281. 4223 twips is 281.53, shown as 282. 6450 twips is exactly
// 430.
void TestForm1::heightKeptInTwips()
{
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    // Most twips heights fall between two pixels; the window keeps the twips exactly.
    form.setHeightTwips(4220.0f);
    QCOMPARE(form.heightTwips(), 4220.0f);
    QCOMPARE(form.height(), 281);
    form.setHeightTwips(4223.0f);
    QCOMPARE(form.height(), 282);
    form.setHeightTwips(6450.0f);
    QCOMPARE(form.height(), 430);
}

// Builds a Form1 with no factory, so the bar is created through the component registry. The test
// only runs when the application folder has a components.ini.
void TestForm1::hostsTheBarControlByName()
{
    const QString registry = qEnvironmentVariable("SKALVO_APP_DIR") + "/components.ini";
    if (!QFile::exists(registry))
        QSKIP("the component libraries are not registered in the application folder");
    // Points the window's component lookup at that registry. cleanup() removes the variable again
    // after the test.
    qputenv("SKALVO_COMPONENT_REGISTRY", registry.toLocal8Bit());
    Form1 form;
    QWidget *bar = form.progressWindow();
    QVERIFY(bar);
    QCOMPARE(bar->objectName(), QString("progress02"));
    QCOMPARE(bar->parentWidget(), &form);
    QCOMPARE(bar->geometry(), QRect(170, 247, 200, 8));
    // children() lists widgets from back to front. A higher index than cur_work_on means the bar
    // is drawn over that label.
    QVERIFY(form.children().indexOf(bar) > form.children().indexOf(form.cur_work_on)); // in front of the labels

    // Writes Value through the bar's dispatch id as a 16-bit integer and reads it back. This
    // checks the property round trip through the COM calls.
    QVERIFY(com::succeeded(com::putProperty(form.progress02, qb::DispIdValue, QVariant::fromValue(qint16(40)))));
    QVariant value;
    QVERIFY(com::succeeded(com::getProperty(form.progress02, qb::DispIdValue, &value)));
    QCOMPARE(value.toInt(), 40);
    QVariant colour;
    QVERIFY(com::succeeded(com::getPropertyByName(form.progress02, "ForeColor", &colour)));
    // Reads ForeColor by name rather than by dispatch id. The expected value is the colour the
    // window gives the bar.
    QCOMPARE(colour.toUInt(), 0x000080FFu);

    // A click on the options button sets the bar's Value back to 0.
    form.optionen->click();
    QVERIFY(com::succeeded(com::getProperty(form.progress02, qb::DispIdValue, &value)));
    QCOMPARE(value.toInt(), 0);
}

// An empty registry file names no components, so creating the bar must fail. The window then
// throws StartUpError instead of coming up without a bar.
void TestForm1::unregisteredBarEndsStart()
{
    QTemporaryDir dir;
    const QString registry = dir.filePath("components.ini");
    AppFolderFixture::writeFile(registry, "");
    qputenv("SKALVO_COMPONENT_REGISTRY", registry.toLocal8Bit());
    try {
        Form1 form;
        QFAIL("the window came up without its progress bar");
    } catch (const StartUpError &error) {
        // The error text has to name the bar's registry name, so a person can see which component
        // was missing.
        QVERIFY2(error.message().contains("qbProgressBar.qbProgress"), qPrintable(error.message()));
    }
}

// Checks the declared table order and the widgets' real focus chain against the same list.
void TestForm1::tabOrder()
{
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    QCOMPARE(layout::tabOrder(), fullTabChain);
    const QStringList &expected = fullTabChain;
    QStringList order;
    QWidget *widget = form.Drive1;
    // nextInFocusChain also passes widgets that take no part in the comparison. Only names in the
    // expected list, each at its first appearance, are kept. The loop stops once the chain comes
    // back to Drive1.
    do {
        if (expected.contains(widget->objectName()) && !order.contains(widget->objectName()))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != form.Drive1);
    QCOMPARE(order, expected);
}

// QObject::children() keeps creation and raise order, so the first entry is the backmost widget.
void TestForm1::stacking()
{
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    QList<QWidget *> children;
    for (QObject *child : form.children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            children << widget;
    }
    // options_back behind everything; every button, text box and list in
    // front of every label and picture (children are listed back to front).
    QCOMPARE(children.first(), form.options_back);
    // lastLight ends as the index of the last light child. firstWindowed ends as the index of the
    // first windowed one. The check passes only if every light child comes before every windowed
    // one, for example lights at 0 to 20 and windowed from 21 on.
    qsizetype lastLight = -1;
    qsizetype firstWindowed = children.size();
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (isWindowedKind(children[i]))
            firstWindowed = qMin(firstWindowed, i);
        else
            lastLight = i;
    }
    // The failure message names the light child that sits in front of a windowed control.
    QVERIFY2(lastLight < firstWindowed, qPrintable(children[lastLight]->objectName()));
}

void TestForm1::look()
{
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    // Every SkinLabel draws on the window's own background. Text labels use the button text
    // colour. PictureBox objects are reached through the same search, but their text colour is not
    // checked.
    for (SkinLabel *label : form.findChildren<SkinLabel *>()) {
        QVERIFY(!label->autoFillBackground());
        if (!qobject_cast<PictureBox *>(label))
            QCOMPARE(label->palette().color(QPalette::WindowText), skinlook::buttonTextColor());
    }
    for (QWidget *list : {static_cast<QWidget *>(form.Dir1), static_cast<QWidget *>(form.File1),
                          static_cast<QWidget *>(form.Drive1)}) {
        QCOMPARE(list->palette().color(QPalette::Base), QColor(224, 224, 224));
        QCOMPARE(list->palette().color(QPalette::Text), QColor(64, 64, 64));
    }
    // The Info link and the close picture share a custom 32-by-32 hand cursor with its hot spot at
    // (12, 1).
    for (QWidget *hand : {static_cast<QWidget *>(form.info), static_cast<QWidget *>(form.Image1)}) {
        QCOMPARE(hand->cursor().hotSpot(), QPoint(12, 1));
        QCOMPARE(hand->cursor().pixmap().size(), QSize(32, 32));
    }
    // The main background is drawn unscaled at the top left, white around it.
    form.setHeightTwips(6465.0f);
    const QImage face = form.grab(QRect(0, 0, 502, 281)).toImage();
    const QImage background = skin::mainBackground().toImage().convertToFormat(face.format());
    // One sample pixel at (100, 20) must match the background picture at the same place. It would
    // not if the picture were scaled or shifted.
    QCOMPARE(face.pixel(100, 20), background.pixel(100, 20));
    QCOMPARE(form.grab(QRect(0, 430, 502, 1)).toImage().pixelColor(250, 0), QColor(Qt::white));
}

// Each row presses one button once at one place. "moves" is the number of window move requests the
// press should cause. Only a left press on the free background starts a move.
void TestForm1::dragging_data()
{
    QTest::addColumn<QString>("target"); // empty: the window's free background
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("moves");

    QTest::newRow("left on the background") << "" << QPoint(120, 20) << Qt::LeftButton << 1;
    QTest::newRow("right on the background") << "" << QPoint(120, 20) << Qt::RightButton << 0;
    QTest::newRow("middle on the background") << "" << QPoint(120, 20) << Qt::MiddleButton << 0;
    QTest::newRow("left on a label") << "cur_work_on" << QPoint(5, 5) << Qt::LeftButton << 0;
    QTest::newRow("left on the Info link") << "info" << QPoint(5, 5) << Qt::LeftButton << 0;
    QTest::newRow("left on the options panel") << "options_back" << QPoint(470, 30) << Qt::LeftButton << 0;
    QTest::newRow("left on a toggle picture") << "gleicher_ordner_yes" << QPoint(5, 5) << Qt::LeftButton << 0;
    QTest::newRow("left on a disabled text box") << "neuer_ordner" << QPoint(5, 5) << Qt::LeftButton << 0;
    QTest::newRow("left on the help button") << "Command2" << QPoint(5, 5) << Qt::LeftButton << 0;
}

void TestForm1::dragging()
{
    QFETCH(QString, target);
    QFETCH(QPoint, position);
    QFETCH(Qt::MouseButton, button);
    AppFolderFixture folder;
    QList<QWindow *> moved; // the window of each move request
    // The move callback stands in for the window system's own move. Each request is recorded
    // instead of moving anything.
    LoadedForm loaded(folder, WindowParts{.move = [&moved](QWindow *window) { moved << window; }});
    Form1 &form = *loaded.form;
    form.setHeightTwips(6450.0f);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // With a target, the position is taken inside that control and mapped into window coordinates.
    // Without one, it is a window position already.
    const QPoint at = target.isEmpty() ? position : control(form, target)->mapTo(&form, position);
    // Makes sure the background point really has no control under it, so the row tests the
    // background and not some child.
    if (target.isEmpty())
        QVERIFY(!form.childAt(at));
    QTest::mousePress(form.windowHandle(), button, {}, at);
    QTest::mouseRelease(form.windowHandle(), button, {}, at);
    QTEST(int(moved.size()), "moves");
    // Every recorded request must be for this window's own handle, not for the credits or help
    // window.
    QCOMPARE(moved.count(form.windowHandle()), moved.size());
}

// The offscreen platform, like an X server without a window manager, offers no
// move of its own: the window must then follow the pointer by itself.
void TestForm1::dragWithoutWindowManagerFollowsPointer_data()
{
    // Rows give the expected shift of the window after a press, a 30-by-20 move and a release.
    // Only the left button on the free background moves it.
    QTest::addColumn<QString>("target"); // empty: the window's free background
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("moved");

    QTest::newRow("left on the background") << "" << Qt::LeftButton << QPoint(30, 20);
    QTest::newRow("right on the background") << "" << Qt::RightButton << QPoint(0, 0);
    QTest::newRow("left on a label") << "cur_work_on" << Qt::LeftButton << QPoint(0, 0);
}

// Uses the offscreen platform's own behaviour, with no move callback. The window has to change its
// own position while the left button is held.
void TestForm1::dragWithoutWindowManagerFollowsPointer()
{
    QFETCH(QString, target);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, moved);
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    Form1 &form = *loaded.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint start = form.pos();
    const QPoint at = target.isEmpty() ? QPoint(120, 20) : control(form, target)->mapTo(&form, QPoint(5, 5));

    // Positions are the window's own: a window that follows the pointer keeps
    // the grabbed spot under it.
    QTest::mousePress(form.windowHandle(), button, {}, at);
    // While the window follows the pointer, this event's window-local position stays where it was
    // grabbed. The pointer is still 30 to the right and 20 down on the screen.
    QTest::mouseMove(form.windowHandle(), at + QPoint(30, 20));
    // If the window moved, the pointer is back over the grabbed spot, so the release is sent
    // there. If it did not move, the pointer really is at the moved point. Either way the release
    // goes where the pointer is.
    const QPoint released = form.pos() == start ? at + QPoint(30, 20) : at;
    QTest::mouseRelease(form.windowHandle(), button, {}, released);
    QCOMPARE(form.pos(), start + moved);

    // Once the button is up, the pointer moves alone.
    QTest::mouseMove(form.windowHandle(), released + QPoint(10, 10));
    // After the release a further move must not shift the window. Otherwise a follow that never
    // ended would show up as an extra offset.
    QCOMPARE(form.pos(), start + moved);
}

// The close picture ends the program through the exit callback. It hides the window and the
// credits window. It writes nothing, even with an unsaved width of 1234 typed in.
void TestForm1::closePictureEndsEverythingWithoutSaving()
{
    AppFolderFixture folder;
    int exits = 0;
    LoadedForm loaded(folder, WindowParts{.exit = [&] { ++exits; }});
    Form1 &form = *loaded.form;
    // The settings file is read before any change, so that afterwards the bytes can be compared to
    // show nothing was written.
    const QByteArray settingsBefore = AppFolderFixture::readFile(folder.configPath());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.info, Qt::LeftButton);
    QVERIFY(form.creditsWindow() && form.creditsWindow()->isVisible());
    form.neue_breite->setText("1234");

    QTest::mouseClick(form.Image1, Qt::LeftButton);
    QCOMPARE(exits, 1);
    QVERIFY(!form.isVisible());
    QVERIFY(!form.creditsWindow()->isVisible());
    QCOMPARE(AppFolderFixture::readFile(folder.configPath()), settingsBefore);

    // Any other button on the close picture is no click.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A right button on the close picture must not count as a click, so the exit count stays at 1.
    QTest::mouseClick(form.Image1, Qt::RightButton);
    QCOMPARE(exits, 1);
}

// The credits window is created on the first press of Info. Later presses reuse the same object.
void TestForm1::infoShowsOneCreditsWindow()
{
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    Form1 &form = *loaded.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.creditsWindow());

    QTest::mouseClick(form.info, Qt::LeftButton);
    credits *window = form.creditsWindow();
    QVERIFY(window && window->isVisible());
    // The first showing centres the window's frame on the screen.
    QCOMPARE(window->frameGeometry().center(), form.screen()->geometry().center());

    QTest::mouseClick(form.info, Qt::LeftButton);
    QCOMPARE(form.creditsWindow(), window);
    // Exactly one credits child exists under the window after two presses. A second press does not
    // create another.
    QCOMPARE(form.findChildren<credits *>().size(), 1);

    // Hidden and shown again: where it was last.
    window->move(40, 50);
    window->hide();
    QTest::mouseClick(form.info, Qt::LeftButton);
    QVERIFY(window->isVisible());
    QCOMPARE(window->pos(), QPoint(40, 50));
}

// Sets the width, subfolder name, output and skip option directly on the window. The save button
// must then write each of them under the Allgemein group.
void TestForm1::settingsButtonSavesTheControls()
{
    AppFolderFixture folder;
    LoadedForm loaded(folder, {"language=Deutsch"});
    Form1 &form = *loaded.form;
    form.neue_breite->setText("800");
    form.neuer_ordner->setText("klein");
    batch::RunOptions chosen = form.runOptions();
    // A RunOptions copy is changed and written back with setRunOptions. The save reads the
    // window's state, so a change to the copy alone would not be seen.
    chosen.choose(batch::OutputChoice::NewSubfolder);
    chosen.setSkipSmaller(true);
    form.setRunOptions(chosen);

    form.settings->click();

    QCOMPARE(readSettings().value("Allgemein", "new_picture_width"), QString("800"));
    QCOMPARE(readSettings().value("Allgemein", "same_directory"), QString("false"));
    QCOMPARE(readSettings().value("Allgemein", "new_directory_name"), QString("klein"));
    QCOMPARE(readSettings().value("Allgemein", "override_smaller_pictures"), QString("true"));
    // Choosing the new subfolder writes both same_directory and cfyn as false. A separate flag is
    // not needed for the subfolder.
    QCOMPARE(readSettings().value("Allgemein", "cfyn"), QString("false"));
    QCOMPARE(readSettings().value("Allgemein", "language"), QString("Deutsch"));
}

// The list shows the name as the command line does, and the batch opens and
// names the output by the name's own bytes.
void TestForm1::convertsANameThatIsNotUtf8()
{
    // fakeImaging records what the batch opens, in a shared log, instead of converting with a real
    // imaging component.
    AppFolderFixture folder;
    const auto log = std::make_shared<ImagingLog>();
    LoadedForm loaded(folder, WindowParts{.createComponent = fakeImaging(log)});
    Form1 &form = *loaded.form;
    QTemporaryDir pictures;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(pictures.filePath("plain.jpg")));
    const QByteArray folderBytes = QFile::encodeName(pictures.path());
    // The name is changed with POSIX rename on raw bytes. That creates a file name made of bytes
    // Qt's own file functions would not have been given directly.
    QCOMPARE(::rename((folderBytes + "/plain.jpg").constData(), (folderBytes + "/K\xE4se.jpg").constData()), 0);

    form.Dir1->setPath(pictures.path());
    QCOMPARE(form.File1->ListCount(), 1);
    // The list shows the byte as the literal escape text (a backslash, "x" and two hex digits). It
    // does not show an unreadable or replacement character.
    QCOMPARE(form.File1->List(0), QStringLiteral("K\\xE4se.jpg"));
    form.File1->setSelected(0, true);
    QTest::mouseClick(form.umwandeln_button, Qt::LeftButton);

    QTRY_COMPARE(log->endedCount(), 1);
    // The log's source path, turned back into native bytes, must match the folder bytes with the
    // raw file name. So the batch opened the very file on disk.
    QCOMPARE(filepath::nativeBytes(log->sourceFor(filepath::fromNative("K\xE4se.jpg"))), folderBytes + "/K\xE4se.jpg");
    // The output is named from the same raw bytes with "_Resized" added before the extension. The
    // check uses access() on bytes so no name conversion takes part.
    QTRY_VERIFY(::access((folderBytes + "/K\xE4se_Resized.jpg").constData(), F_OK) == 0);
    // The list read again shows the output too, by the same rule.
    QTRY_COMPARE(form.File1->ListCount(), 2);
    QCOMPARE(form.File1->List(1), QStringLiteral("K\\xE4se_Resized.jpg"));
}

// Saving fails on purpose. The one message that results must be titled with the application title,
// have the window as its parent, and use the language text loaded at the start.
void TestForm1::failedSaveSpeaksTheLanguageOfTheStart()
{
    AppFolderFixture folder;
    LoadedForm loaded(folder, {"language=Deutsch"});
    Form1 &form = *loaded.form;
    // The language file changes while the program runs, and the settings file cannot be written, here
    // nor in a per-user folder.
    AppFolderFixture::writeFile(folder.languageFolder("Deutsch") + "/vals.ini", "[Language]\nSETTINGS_NOT_SAVED=changed\n");
    QVERIFY(QFile::remove(folder.configPath()));
    // A folder called config.ini takes the place of the settings file, so writing it in the
    // application folder fails.
    QVERIFY(QDir(folder.path()).mkdir("config.ini"));
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    AppFolderFixture::writeFile(folder.path() + "/config-home", "a file, not a folder");
    // XDG_CONFIG_HOME is pointed at a plain file, so no per-user settings folder can be made
    // beneath it. The scope guard restores the old value when the test ends, even if it fails.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path() + "/config-home"));
    const auto restoreConfigHome = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", configHome); });
    QList<dialogs::Message> messages;
    // The handler collects messages instead of showing them, so the save runs without any window
    // opening.
    dialogs::setMessageHandler([&](const dialogs::Message &message) { messages.append(message); });

    form.settings->click();
    // The handler is reset right after the click. A later test then does not append to this test's
    // local list.
    dialogs::setMessageHandler({});

    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().title, ApplicationTitle);
    QCOMPARE(messages.first().parent, &form);
    // The text starts with the start-time string and a line break. Anything added after that line
    // is not checked.
    QVERIFY2(messages.first().text.startsWith("text of SETTINGS_NOT_SAVED\n"), qPrintable(messages.first().text));
}

// Sets the custom folder through the window and saves. A second window, loaded from the same
// folder, must come up with that choice and that path.
void TestForm1::customFolderSurvivesSaveAndRestart()
{
    AppFolderFixture folder;
    {
        LoadedForm loaded(folder);
        Form1 &form = *loaded.form;
        form.setHeightTwips(6450.0f);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Presses and releases at a point inside the cf_no picture, through the window, as a
        // pointer would. That chooses the custom folder and shows the chooser button.
        const QPoint onCell = form.cf_no->mapTo(&form, QPoint(5, 5));
        QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, onCell);
        QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, onCell);
        QVERIFY(!form.custom_folder->isHidden());
        // The stub browser returns a path with a space in it, so the save and the load have to
        // keep it whole.
        dialogs::setFolderBrowserHandler([](QWidget *, const QString &) { return QString("/srv/Bilder klein"); });
        form.custom_folder->click();
        dialogs::setFolderBrowserHandler({});
        // The save happens inside the block, before LoadedForm is destroyed. The restarted window
        // below therefore reads a file that has already been written.
        form.settings->click();
    }

    // The next start reads what the save wrote.
    Form1 restarted(fakeBarFactory(std::make_shared<FakeBar>()));
    // form_load reads the settings the save wrote, from the same application folder. The window it
    // loads into does not have to be the one that saved.
    form_load(restarted);
    QVERIFY(!restarted.cf_yes->isHidden());
    QVERIFY(restarted.gleicher_ordner_yes->isHidden());
    QVERIFY(restarted.neuer_ordner_yes->isHidden());
    QVERIFY(!restarted.custom_folder->isHidden());
    QCOMPARE(restarted.cf_path->text(), QString("/srv/Bilder klein"));
    QCOMPARE(restarted.neue_breite->text(), QString("500"));
}

// Each row gives starting text, cursor position, clipboard text and the text expected after
// pasting. Whatever follows the first line break is dropped. For example, "ab" with the cursor at
// 1 and "X\nY" pasted gives "aXb".
void TestForm1::pastedLineBreaksEndTheText_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");

    // The same rows run for both text boxes, so the width box also keeps text that is not a
    // number.
    for (const char *box : {"neue_breite", "neuer_ordner"}) {
        const QString name = QString::fromLatin1(box);
        QTest::addRow("%s: one line", box) << name << "" << 0 << "640" << "640";
        QTest::addRow("%s: trailing newline", box) << name << "" << 0 << "640\n" << "640";
        QTest::addRow("%s: Windows line end", box) << name << "" << 0 << "Klein\r\nmore" << "Klein";
        QTest::addRow("%s: several lines", box) << name << "" << 0 << "first\nsecond\nthird" << "first";
        QTest::addRow("%s: into the middle", box) << name << "ab" << 1 << "X\nY" << "aXb";
        QTest::addRow("%s: at the end", box) << name << "Bilder" << 6 << "_klein\r" << "Bilder_klein";
        QTest::addRow("%s: break first", box) << name << "keep" << 4 << "\nlost" << "keep";
        // QChar::LineSeparator counts as a line break too, not only \n and \r.
        QTest::addRow("%s: Unicode line separator", box) << name << "" << 0 << QString("a") + QChar::LineSeparator + "b"
                                                         << "a";
    }
}

void TestForm1::pastedLineBreaksEndTheText()
{
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    auto *edit = loaded.form->findChild<QLineEdit *>(box);
    QVERIFY(edit);
    // Both boxes are disabled as created, so one is enabled here so that paste() changes it.
    edit->setEnabled(true);
    edit->setText(before);
    edit->setCursorPosition(cursor);
    QGuiApplication::clipboard()->setText(pasted);
    // The row is skipped when the clipboard does not keep the text, so no test depends on a
    // missing clipboard.
    if (QGuiApplication::clipboard()->text() != pasted)
        QSKIP("no clipboard on this platform");

    edit->paste();

    QCOMPARE(edit->text(), after);
    // A text set by program holds one line as well.
    edit->setText(pasted);
    QVERIFY(!edit->text().contains('\n') && !edit->text().contains('\r'));
}

// Each row names a trigger and the guide file expected. When the language folder has no help.html,
// the English one is opened instead.
void TestForm1::helpButtonOpensTheGuide_data()
{
    QTest::addColumn<bool>("languageHasGuide");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("expectedGuide");
    QTest::newRow("click, guide of the language") << true << "click" << "lang/Deutsch/help.html";
    QTest::newRow("click, English guide as fallback") << false << "click" << "lang/English/help.html";
    QTest::newRow("Enter on the focused button") << true << "enter" << "lang/Deutsch/help.html";
    QTest::newRow("Space on the focused button") << true << "space" << "lang/Deutsch/help.html";
    QTest::newRow("F1") << true << "F1" << "lang/Deutsch/help.html";
}

void TestForm1::helpButtonOpensTheGuide()
{
    QFETCH(bool, languageHasGuide);
    QFETCH(QString, trigger);
    QFETCH(QString, expectedGuide);
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    Form1 &form = *loaded.form;
    // The English guide always exists. The German one is written only for rows that expect it.
    QDir().mkpath(folder.languageFolder("English"));
    AppFolderFixture::writeFile(folder.languageFolder("English") + "/help.html", "<p>guide</p>");
    if (languageHasGuide)
        AppFolderFixture::writeFile(folder.languageFolder("Deutsch") + "/help.html", "<p>Anleitung</p>");
    // No browser: whatever would go to the desktop is caught here.
    QList<QUrl> opened;
    // Returning false reports that the URL was not opened. A guide sent to the desktop would show
    // up in the list, and the test requires the list to stay empty.
    dialogs::setUrlHandler([&](const QUrl &url) {
        opened.append(url);
        return false;
    });
    const auto restore = qScopeGuard([] { dialogs::setUrlHandler({}); });
    // The tool tip and the rectangle are saved before the press, because opening the guide must
    // change neither.
    const QString toolTip = form.Command2->toolTip();
    const QRect place = form.Command2->geometry();
    // The panel is covered. The help button's row (y 240) lies above options_back (y 281), so it
    // works either way.
    QVERIFY(showActive(form, false));

    if (trigger == "click") {
        QTest::mouseClick(form.Command2, Qt::LeftButton);
    } else if (trigger == "F1") {
        QTest::keyClick(form.windowHandle(), Qt::Key_F1);
    } else {
        form.Command2->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form.windowHandle(), trigger == "enter" ? Qt::Key_Return : Qt::Key_Space);
    }

    HelpWindow *help = form.helpWindow();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    // The guide is non-modal, so the main window stays usable while it is open.
    QCOMPARE(help->windowModality(), Qt::NonModal);
    // The guide is opened from a file URL under the application folder. For example,
    // "lang/Deutsch/help.html" becomes folder/lang/Deutsch/help.html.
    QCOMPARE(help->source(), QUrl::fromLocalFile(folder.path() + '/' + expectedGuide));
    QVERIFY(help->toPlainText().contains(languageHasGuide ? "Anleitung" : "guide"));
    QVERIFY(opened.isEmpty());
    QCOMPARE(form.Command2->toolTip(), toolTip);
    QCOMPARE(form.Command2->geometry(), place);

    // Pressed again: the same window, in front again.
    help->hide();
    form.Command2->click();
    QCOMPARE(form.helpWindow(), help);
    QVERIFY(help->isVisible());
    QCOMPARE(form.findChildren<HelpWindow *>().size(), 1);
}

// Each row gives start settings, panel state and the exact Tab chain expected, starting from
// Drive1.
void TestForm1::tabChainVisitsEveryControlOnce_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<bool>("panelOpen");
    QTest::addColumn<QStringList>("chain");

    // same_directory "false" with cfyn "true" leaves the name box enabled and the chooser shown.
    QTest::newRow("panel open, every control usable") << startSettings("false", "true") << true << fullTabChain;
    QStringList sameFolder = fullTabChain;
    sameFolder.removeAll("neuer_ordner");   // disabled
    sameFolder.removeAll("custom_folder");  // hidden
    QTest::newRow("panel open, output beside the originals") << startSettings("true", "false") << true << sameFolder;
    QTest::newRow("panel covered") << startSettings("false", "true") << false
                                   << QStringList{"Drive1", "Dir1", "File1", "optionen", "Command2",
                                                  "umwandeln_button", "Command4", "select_all", "loeschen"};
}

void TestForm1::tabChainVisitsEveryControlOnce()
{
    QFETCH(QStringList, settings);
    QFETCH(bool, panelOpen);
    QFETCH(QStringList, chain);
    AppFolderFixture folder;
    LoadedForm loaded(folder, settings);
    Form1 &form = *loaded.form;
    QVERIFY(showActive(form, panelOpen));
    form.Drive1->setFocus(Qt::TabFocusReason);

    QCOMPARE(walkTabChain(form, true), chain);

    // Going backwards visits the same controls in reverse. Drive1 stays first because both walks
    // start and stop there. For example, A,B,C,D becomes A,D,C,B.
    QStringList backwards = chain;
    std::reverse(backwards.begin() + 1, backwards.end());
    QCOMPARE(walkTabChain(form, false), backwards);
}

// Space on the options button opens the panel (6450 twips). A pointer click on the same button
// folds it again (4215 twips).
void TestForm1::foldingThePanelTakesTheFocusOut()
{
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    Form1 &form = *loaded.form;
    QVERIFY(showActive(form, false));
    form.optionen->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.windowHandle(), Qt::Key_Space);
    QCOMPARE(form.heightTwips(), 6450.0f);
    form.neue_breite->setFocus(Qt::TabFocusReason);

    // Closed by the pointer, which leaves the focus where it was.
    QTest::mouseClick(form.optionen, Qt::LeftButton);

    QCOMPARE(form.heightTwips(), 4215.0f);
    // The focus was in neue_breite, which now lies below the folded window. It moves to the
    // options button that was pressed.
    QCOMPARE(focusedName(), QString("optionen"));
    QTest::keyClick(form.windowHandle(), Qt::Key_1);
    // Typing "1" afterwards must leave the width at 500. This shows that no hidden control still
    // takes keys.
    QCOMPARE(form.neue_breite->text(), QString("500"));
}

// Rows say whether the window's own focus mark should appear. Buttons and option cells get it. The
// lists and the width box do not, since they show the focus in their own way.
void TestForm1::focusMarkIsClearlyVisible_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("marked");
    for (const char *name : {"loeschen", "Command4", "select_all", "optionen", "Command2", "umwandeln_button",
                             "settings", "custom_folder", "kleinere_toggle", "gleicher_ordner_toggle",
                             "neuer_ordner_toggle", "cf_toggle"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // The lists have a ring in their own frame (FocusFrame), the text boxes their cursor.
    QTest::newRow("File1") << "File1" << false;
    QTest::newRow("neue_breite") << "neue_breite" << false;
}

void TestForm1::focusMarkIsClearlyVisible()
{
    QFETCH(QString, name);
    QFETCH(bool, marked);
    AppFolderFixture folder;
    // Settings that enable the name box and show the chooser, so every row's control can take the
    // focus.
    LoadedForm loaded(folder, startSettings("false", "true"));
    Form1 &form = *loaded.form;
    QVERIFY(showActive(form, true));
    QWidget *target = control(form, name);
    QVERIFY(target);

    target->setFocus(Qt::TabFocusReason);

    // focusMark() is a separate widget, shown around the focused control or hidden.
    QCOMPARE(form.focusMark()->isVisible(), marked);
    if (!marked)
        return;
    const QRect place(target->mapTo(&form, QPoint(0, 0)), target->size());
    // The mark reaches Gap + Width pixels beyond the control on each side: a gap next to the
    // control, then the ring.
    const int margin = FocusMark::Gap + FocusMark::Width;
    QCOMPARE(form.focusMark()->geometry(), place.adjusted(-margin, -margin, margin, margin));
    // The ring is drawn, in front of everything, on all four sides.
    const QImage face = form.grab().toImage();
    // Gap + 1 pixels out from the control's edge falls inside the ring, past the gap. It is
    // sampled at the middle of each side.
    const int ring = FocusMark::Gap + 1; // a pixel inside the ring
    for (const QPoint &at : {QPoint(place.left() - ring, place.center().y()), QPoint(place.right() + ring, place.center().y()),
                             QPoint(place.center().x(), place.top() - ring), QPoint(place.center().x(), place.bottom() + ring)})
        QCOMPARE(face.pixelColor(at), skinlook::highlightColor());

    // Gone once the focus moves to a control that shows its own.
    form.neue_breite->setFocus(Qt::TabFocusReason);
    QVERIFY(!form.focusMark()->isVisible());
}

void TestForm1::listsShowTheFocusRing_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"Drive1", "Dir1", "File1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// ctest runs this once more with QT_SCALE_FACTOR=2: the ring keeps its width in window pixels.
void TestForm1::listsShowTheFocusRing()
{
    QFETCH(QString, name);
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    Form1 &form = *loaded.form;
    QVERIFY(showActive(form, false));
    QWidget *list = control(form, name);
    form.optionen->setFocus(Qt::TabFocusReason);
    const QImage unfocused = list->grab().toImage();

    list->setFocus(Qt::TabFocusReason);
    const QImage focused = list->grab().toImage();
    QVERIFY(focused != unfocused);
    // A ring of FocusMark::Width window pixels on all four sides, in the list's own place: from each
    // edge inwards, that many pixels (in device pixels, times the scale) and no more.
    const QColor ring = skinlook::highlightColor();
    // The grabbed image is in device pixels. With a ratio of 2 and a Width of w, the ring covers
    // 2w device pixels from each edge.
    const int width = qRound(FocusMark::Width * focused.devicePixelRatio());
    const int right = focused.width() - 1;
    const int bottom = focused.height() - 1;
    // Each pair is the midpoint of one edge and the one-pixel step that points into the list from
    // there.
    const QList<QPair<QPoint, QPoint>> edges = {{{right / 2, 0}, {0, 1}},
                                               {{right / 2, bottom}, {0, -1}},
                                               {{0, bottom / 2}, {1, 0}},
                                               {{right, bottom / 2}, {-1, 0}}};
    for (const auto &[edge, inwards] : edges) {
        for (int i = 0; i < width; ++i)
            QCOMPARE(focused.pixelColor(edge + inwards * i), ring);
        // The first pixel past the ring must differ from the ring colour, so a ring that is too
        // wide also fails.
        QVERIFY(focused.pixelColor(edge + inwards * width) != ring);
    }

    // Gone with the focus.
    form.optionen->setFocus(Qt::TabFocusReason);
    // Once the focus leaves, the list must look exactly as it did before, pixel for pixel.
    QCOMPARE(list->grab().toImage(), unfocused);
}

// Each row gives a focused option cell, its pressed picture and a key. It also gives the output,
// skip option and focused control expected once the key is released.
void TestForm1::keysOnAFocusedCell_data()
{
    QTest::addColumn<QString>("sameDirectory");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("pressed"); // the cell's pressed picture
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("output");      // batch::OutputChoice afterwards
    QTest::addColumn<bool>("skipSmaller");
    QTest::addColumn<QString>("focus");   // the control with the focus afterwards

    using O = batch::OutputChoice;
    // The same four rows run for Space and for Enter.
    for (const auto &[keyName, key] : {std::pair{"Space", Qt::Key_Space}, std::pair{"Enter", Qt::Key_Return}}) {
        QTest::addRow("skip smaller, %s", keyName) << "true" << "kleinere_toggle" << "kleinere_mousedown" << key
                                                  << int(O::SameFolder) << true << "kleinere_toggle";
        // same_directory and cfyn are both false at the start, so the same-folder cell really
        // changes the output here instead of landing on the choice already made.
        QTest::addRow("same folder, %s", keyName) << "false" << "gleicher_ordner_toggle" << "same_dir_mousedown"
                                                 << key << int(O::SameFolder) << false << "gleicher_ordner_toggle";
        // Choosing the new subfolder puts the focus into its name box, as a click does.
        QTest::addRow("new subfolder, %s", keyName) << "true" << "neuer_ordner_toggle" << "new_dir_mousedown" << key
                                                   << int(O::NewSubfolder) << false << "neuer_ordner";
        QTest::addRow("custom folder, %s", keyName) << "true" << "cf_toggle" << "cf_mousedown" << key
                                                   << int(O::CustomFolder) << false << "cf_toggle";
    }
}

// Sends the key press and release separately, so the look of the cell in between can be checked.
void TestForm1::keysOnAFocusedCell()
{
    QFETCH(QString, sameDirectory);
    QFETCH(QString, cell);
    QFETCH(QString, pressed);
    QFETCH(Qt::Key, key);
    AppFolderFixture folder;
    LoadedForm loaded(folder, startSettings(sameDirectory, "false"));
    Form1 &form = *loaded.form;
    QVERIFY(showActive(form, true));
    control(form, cell)->setFocus(Qt::TabFocusReason);

    QTest::keyPress(form.windowHandle(), key);
    // Space held down holds the cell down; Enter is a whole press at once.
    QCOMPARE(!control(form, pressed)->isHidden(), key == Qt::Key_Space);
    QTest::keyRelease(form.windowHandle(), key);

    QVERIFY(control(form, pressed)->isHidden());
    QTEST(int(form.runOptions().output), "output");
    QTEST(form.runOptions().skipsSmaller(), "skipSmaller");
    QTEST(focusedName(), "focus");
    // The chooser is shown exactly when the custom folder is the chosen output.
    QCOMPARE(form.custom_folder->isHidden(), form.runOptions().output != batch::OutputChoice::CustomFolder);
}

// A double click must count as two single presses. The skip option flips twice and ends where it
// started. An output cell is chosen by the first press and left alone by the second.
void TestForm1::doubleClickOnACellIsTwoPresses_data()
{
    QTest::addColumn<QString>("sameDirectory");
    QTest::addColumn<QString>("skipSmaller");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("output");
    QTest::addColumn<bool>("skipsSmaller");

    using O = batch::OutputChoice;
    // Two flips leave the option as it was; a single flip would not.
    QTest::newRow("skip smaller, off") << "true" << "false" << "kleinere_toggle" << int(O::SameFolder) << false;
    QTest::newRow("skip smaller, on") << "true" << "true" << "kleinere_toggle" << int(O::SameFolder) << true;
    // The second press lands on the choice just made, which takes presses and does nothing.
    QTest::newRow("same folder") << "false" << "false" << "gleicher_ordner_toggle" << int(O::SameFolder) << false;
    QTest::newRow("new subfolder") << "true" << "false" << "neuer_ordner_toggle" << int(O::NewSubfolder) << false;
    QTest::newRow("custom folder") << "true" << "false" << "cf_toggle" << int(O::CustomFolder) << false;
}

void TestForm1::doubleClickOnACellIsTwoPresses()
{
    QFETCH(QString, sameDirectory);
    QFETCH(QString, skipSmaller);
    QFETCH(QString, cell);
    AppFolderFixture folder;
    LoadedForm loaded(folder, startSettings(sameDirectory, "false", skipSmaller));
    Form1 &form = *loaded.form;
    QVERIFY(showActive(form, true));

    // The point is inside the cell's own rectangle, mapped to the window and sent to the window
    // handle, as in dragging.
    QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {}, control(form, cell)->mapTo(&form, QPoint(5, 5)));

    QTEST(int(form.runOptions().output), "output");
    QTEST(form.runOptions().skipsSmaller(), "skipsSmaller");
    // held is empty, so no cell is left held down after the double click. Each pressed picture is
    // hidden as well.
    QCOMPARE(form.runOptions().held, std::nullopt);
    for (QWidget *pressedPicture : {static_cast<QWidget *>(form.same_dir_mousedown), static_cast<QWidget *>(form.new_dir_mousedown),
                                    static_cast<QWidget *>(form.cf_mousedown), static_cast<QWidget *>(form.kleinere_mousedown)})
        QVERIFY(pressedPicture->isHidden());
}

// Each row gives a key sequence and where it is typed, and whether a batch is running. It also
// gives the exit count expected and whether the guide should show.
void TestForm1::windowShortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("inGuide"); // typed in the guide's window, opened before
    // While a batch runs, both shortcuts are dropped. The exit count stays 0 and the guide stays
    // closed.
    QTest::addColumn<bool>("duringBatch");
    QTest::addColumn<int>("exits");
    QTest::addColumn<bool>("helpShown");
    QTest::newRow("Ctrl+Q ends the program") << QKeySequence("Ctrl+Q") << false << false << 1 << false;
    QTest::newRow("Ctrl+Q in the guide's window") << QKeySequence("Ctrl+Q") << true << false << 1 << false;
    QTest::newRow("F1 opens the guide") << QKeySequence("F1") << false << false << 0 << true;
    QTest::newRow("Ctrl+Q during a batch") << QKeySequence("Ctrl+Q") << false << true << 0 << false;
    QTest::newRow("F1 during a batch") << QKeySequence("F1") << false << true << 0 << false;
}

void TestForm1::windowShortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(bool, inGuide);
    QFETCH(bool, duringBatch);
    QFETCH(int, exits);
    AppFolderFixture folder;
    int exited = 0;
    LoadedForm loaded(folder, WindowParts{.exit = [&] { ++exited; }});
    Form1 &form = *loaded.form;
    const QByteArray settingsBefore = AppFolderFixture::readFile(folder.configPath());
    QVERIFY(showActive(form, true));
    form.neue_breite->setFocus(Qt::TabFocusReason);
    form.neue_breite->setText("1234");
    // Keys go to the main window unless the row types them into the guide's window. Ctrl+Q must
    // end the program from either one.
    QWindow *typedIn = form.windowHandle();
    if (inGuide) {
        form.Command2->click();
        QVERIFY(QTest::qWaitForWindowActive(form.helpWindow()));
        typedIn = form.helpWindow()->windowHandle();
    }

    {
        // The guard exists only for batch rows. It is destroyed at the end of the block, so the
        // checks below run with input accepted again.
        std::optional<conversion::BatchInputGuard> batch;
        if (duringBatch)
            batch.emplace();
        QTest::keySequence(typedIn, keys);
    }

    QCOMPARE(exited, exits);
    // A row that exits hides the window. A row that does not exit leaves it shown.
    QCOMPARE(form.isVisible(), exits == 0);
    QTEST(form.helpWindow() && form.helpWindow()->isVisible(), "helpShown");
    // Ending by the keyboard saves nothing, as the close picture does not.
    QCOMPARE(AppFolderFixture::readFile(folder.configPath()), settingsBefore);
    // The typed width stays in the box. This shows nothing was reset or saved on the way out.
    QCOMPARE(form.neue_breite->text(), QString("1234"));
}

// Each control's accessible name, role and checked state. With the full language file the name is
// "text of KEY". With only one unrelated key loaded, each control falls back to its built-in
// English name.
void TestForm1::accessibleNamesAndRoles_data()
{
    QTest::addColumn<bool>("languageNamesThem");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QAccessible::Role>("role");
    // 1 means checked, 0 means unchecked, -1 means the control is not checkable.
    QTest::addColumn<int>("checked"); // -1: not checkable

    using A = QAccessible;
    const QList<std::tuple<const char *, const char *, const char *, A::Role, int>> rows = {
        {"loeschen", "LOESCHEN", "Delete", A::Button, -1},
        {"Command4", "AKTUALISIEREN", "Refresh", A::Button, -1},
        {"select_all", "AUSWAEHLEN", "Select all", A::Button, -1},
        {"optionen", "OPTIONEN", "Options", A::Button, -1},
        {"Command2", "HILFE", "Help", A::Button, -1},
        {"umwandeln_button", "UMWANDELN", "Convert", A::Button, -1},
        {"settings", "SPEICHERN", "Save", A::Button, -1},
        {"kleinere_toggle", "BEREITS_KLEINERE", "skip pictures that are already smaller.", A::CheckBox, 0},
        {"gleicher_ordner_toggle", "SELBER_ORDNER", "Save in the same folder with the suffix _Resized.", A::RadioButton, 1},
        {"neuer_ordner_toggle", "NEUER_ORDNER", "Create a new folder in the picture folder:", A::RadioButton, 0},
        {"cf_toggle", "CUSTOM_DIRECTORY", "Use an existing folder:", A::RadioButton, 0},
        {"neue_breite", "NEUE_BILDBREITE", "New width:", A::EditableText, -1},
        {"neuer_ordner", "ORDNER_NAME", "(folder name)", A::EditableText, -1},
    };
    for (const auto &[name, key, english, role, checked] : rows) {
        // Two rows per control: one where the language supplies the name, one where the English
        // text has to be used.
        QTest::addRow("%s", name) << true << name << QString("text of ") + key << role << checked;
        QTest::addRow("%s, no language text", name) << false << name << english << role << checked;
    }
}

void TestForm1::accessibleNamesAndRoles()
{
    QFETCH(bool, languageNamesThem);
    QFETCH(QString, name);
    QFETCH(int, checked);
    AppFolderFixture folder;
    // same_directory=true makes the same-folder cell the checked radio button. That is why its row
    // expects 1 and the other two output cells expect 0.
    folder.writeConfig(startSettings("true", "false"));
    // The short language list holds only BEARBEITE, so no control finds its own key and every name
    // falls back to English.
    folder.writeLanguage("Deutsch", languageNamesThem ? completeLanguage() : QStringList{"BEARBEITE=Bearbeite"});
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    form_load(form);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control(form, name));
    QVERIFY(accessible);

    QTEST(accessible->text(QAccessible::Name), "accessibleName");
    QTEST(accessible->role(), "role");
    // Every checkable control must report checkable. Only those rows also compare the checked
    // flag.
    QCOMPARE(accessible->state().checkable, checked >= 0);
    if (checked >= 0)
        QCOMPARE(accessible->state().checked, checked == 1);
}

// ctest runs this once more with QT_SCALE_FACTOR=2: there every picture of
// the window is the one drawn at twice the size, in the same room.
void TestForm1::picturesFollowTheScreen()
{
    // The scale comes from the same variable the second ctest run sets. Values of 2 and above
    // count as 2, anything else as 1.
    const int scale = qEnvironmentVariableIntValue("QT_SCALE_FACTOR") >= 2 ? 2 : 1;
    QCOMPARE(qApp->devicePixelRatio(), qreal(scale));
    AppFolderFixture folder;
    // The fixture writes 40-by-20 twice-size pictures for the Deutsch skin. At both scales each
    // button shows a picture of 20 by 10 in window pixels.
    folder.writeTwiceSizePictures("Deutsch", QSize(40, 20));
    LoadedForm loaded(folder);
    Form1 &form = *loaded.form;

    const QList<PictureBox *> pictures = form.findChildren<PictureBox *>();
    // Each PictureBox has to keep its window size, with the pixel count multiplied by the scale.
    // For example, a 10-by-10 toggle picture is 20 by 20 pixels at scale 2.
    QCOMPARE(pictures.size(), 14); // the close picture, the panel's background and twelve toggle pictures
    for (PictureBox *box : pictures) {
        const QPixmap picture = box->picture();
        QVERIFY2(!picture.isNull(), qPrintable(box->objectName()));
        QCOMPARE(picture.devicePixelRatio(), qreal(scale));
        // deviceIndependentSize divides the pixel size by the pixmap's ratio, so it must equal the
        // box size at either scale.
        QCOMPARE(picture.deviceIndependentSize().toSize(), box->size());
        QCOMPARE(picture.size(), box->size() * scale);
    }
    for (PictureButton *button : form.findChildren<PictureButton *>()) {
        QCOMPARE(button->shownPicture().devicePixelRatio(), qreal(scale));
        QCOMPARE(button->shownPicture().deviceIndependentSize().toSize(), QSize(20, 10));
    }

    // The background is drawn pixel for pixel from its picture at the screen's scale, not enlarged: the
    // title strip left of the controls, as painted, is that picture.
    const QRect title(0, 0, 440, 40);
    // The grab comes back in device pixels at the screen's ratio: 440 by 40 at scale 1, 880 by 80
    // at scale 2.
    const QImage painted = form.grab(title).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage background = skin::mainBackground().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(painted.size(), title.size() * scale);
    // The painted strip must equal the background picture's top-left corner of the same device
    // size. That holds only if the background is drawn from its pixels without being enlarged.
    QVERIFY(painted == background.copy(QRect(title.topLeft(), title.size() * scale)));
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
