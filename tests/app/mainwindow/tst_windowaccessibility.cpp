// What the main window tells assistive technology, read through Qt's
// accessibility interfaces as a screen reader's bridge reads them: every
// control's role, name, state, value and actions, the options panel folded
// and open, and the events of opening it, of the bar moving and of a batch
// ending.

#include "AppFolderFixture.h"
#include "Credits.h"
#include "OptionToggle.h"
#include "SkinWidgets.h"

#include <QAccessible>
#include <QApplication>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace {

// One event as the bridge would have been told it.
struct Told {
    QAccessible::Event type;
    QObject *object;
    QAccessible::State changed; // StateChanged
    QString text;               // TextUpdated: the text that came
    QVariant value;             // ValueChanged
};

QList<Told> &toldEvents()
{
    static QList<Told> events;
    return events;
}

void recordEvent(QAccessibleEvent *event)
{
    Told told{event->type(), event->object(), {}, {}, {}};
    if (event->type() == QAccessible::StateChanged)
        told.changed = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
    if (event->type() == QAccessible::TextUpdated)
        told.text = static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted();
    if (event->type() == QAccessible::ValueChanged)
        told.value = static_cast<QAccessibleValueChangeEvent *>(event)->value();
    toldEvents().append(told);
}

// The platform's accessibility, which a screen reader's bridge switches on;
// without it Qt tells no event at all.
QPlatformAccessibility *platformAccessibility()
{
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

// Listens as the bridge does, until it goes.
struct EventSpy {
    EventSpy()
    {
        toldEvents().clear();
        QAccessible::installUpdateHandler(recordEvent);
        if (QPlatformAccessibility *platform = platformAccessibility())
            platform->setActive(true);
    }
    ~EventSpy()
    {
        if (QPlatformAccessibility *platform = platformAccessibility())
            platform->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
    }
    QList<Told> of(QObject *object, QAccessible::Event type) const
    {
        QList<Told> found;
        for (const Told &told : toldEvents()) {
            if (told.object == object && told.type == type)
                found << told;
        }
        return found;
    }
};

QAccessibleInterface *accessibleOf(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The object names of the window's children as assistive technology sees them.
QStringList childNames(Form1 &form)
{
    QAccessibleInterface *window = accessibleOf(&form);
    QStringList names;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface *child = window->child(i);
        names << (child && child->object() ? child->object()->objectName() : QString("(none)"));
        if (child && window->indexOfChild(child) != i)
            names << "(index differs)";
    }
    return names;
}

void pressByAction(QObject *object)
{
    QAccessibleInterface *accessible = accessibleOf(object);
    QVERIFY(accessible && accessible->actionInterface());
    QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// The language file of the tests, with every key the window names controls by.
QStringList namingLanguage()
{
    QStringList lines = completeLanguage();
    for (const char *key : {"SCHLIESSEN", "LAUFWERK", "ORDNERLISTE", "BILDERLISTE", "FORTSCHRITT", "STATUSZEILE",
                            "ANZAHL", "GEWAEHLTER_ORDNER"})
        lines << QString::fromLatin1(key) + "=text of " + QString::fromLatin1(key);
    return lines;
}

const QStringList panelControls = {"neue_breite", "neuer_ordner", "settings", "kleinere_toggle", "cf_toggle",
                                   "Optionen01", "cf_path"};
const QStringList mainControls = {"Drive1", "Dir1", "File1", "optionen", "Command2", "umwandeln_button",
                                  "loeschen", "Image1", "info", "cur_work_on", "status_prozent"};

} // namespace

class TestWindowAccessibility : public QObject {
    Q_OBJECT

private slots:
    void controlsSayWhatTheyAre_data();
    void controlsSayWhatTheyAre();
    void valuesAreRead();
    void labelsThatArePressed_data();
    void labelsThatArePressed();
    void folderItemsAreReadByTheirNames();
    void oneThingFocusedAtATime_data();
    void oneThingFocusedAtATime();
    void optionsPanelFoldedAndOpen_data();
    void optionsPanelFoldedAndOpen();
    void progressAndOutcomeAreTold();
};

void TestWindowAccessibility::controlsSayWhatTheyAre_data()
{
    QTest::addColumn<bool>("languageNamesThem");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<bool>("pressed"); // has the press action

    using A = QAccessible;
    const QList<std::tuple<const char *, const char *, const char *, A::Role, bool>> rows = {
        {"Drive1", "LAUFWERK", "Drive", A::ComboBox, true},
        {"Dir1", "ORDNERLISTE", "Folders", A::List, false},
        {"File1", "BILDERLISTE", "Pictures", A::List, false},
        {"Image1", "SCHLIESSEN", "Close", A::Button, true},
        {"cur_work_on", "STATUSZEILE", "Status", A::StatusBar, false},
        {"status_prozent", "ANZAHL", "Count", A::StaticText, false},
        {"cf_path", "GEWAEHLTER_ORDNER", "Chosen folder", A::StaticText, false},
        {"optionen", "OPTIONEN", "Options", A::Button, true},
    };
    for (const auto &[name, key, english, role, pressed] : rows) {
        QTest::addRow("%s", name) << true << name << QString("text of ") + key << role << pressed;
        QTest::addRow("%s, no language text", name) << false << name << english << role << pressed;
    }
    // Named by what they show, in every language.
    QTest::newRow("the window") << true << "Form1" << "Orvek - Skalvo" << A::Window << false;
    QTest::newRow("the Info link") << true << "info" << "Info" << A::Button << true;
}

void TestWindowAccessibility::controlsSayWhatTheyAre()
{
    QFETCH(bool, languageNamesThem);
    QFETCH(QString, name);
    QFETCH(bool, pressed);
    AppFolderFixture folder;
    folder.writeConfig({"new_picture_width=500", "same_directory=true", "cfyn=false", "language=Deutsch"});
    folder.writeLanguage("Deutsch", languageNamesThem ? namingLanguage() : QStringList{"BEARBEITE=Bearbeite"});
    Form1 form(fakeBarFactory(std::make_shared<FakeBar>()));
    form_load(form);
    QObject *control = name == "Form1" ? static_cast<QObject *>(&form) : form.findChild<QObject *>(name);
    QVERIFY(control);
    QAccessibleInterface *accessible = accessibleOf(control);
    QVERIFY(accessible);

    QTEST(accessible->text(QAccessible::Name), "accessibleName");
    QTEST(accessible->role(), "role");
    QAccessibleActionInterface *actions = accessible->actionInterface();
    QCOMPARE(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()), pressed);
}

// The drive box by its volume, the status line, the count and the chosen
// folder by their text (their description and their text), the chosen
// folder also as its option cell's description.
void TestWindowAccessibility::valuesAreRead()
{
    AppFolderFixture folder;
    LoadedForm loaded(folder, {"new_picture_width=500", "same_directory=false", "cfyn=true",
                               "custom_folder=/srv/klein", "language=Deutsch"});
    Form1 &form = *loaded.form;
    form.status_prozent->setText("3/8 | 37%");
    form.cur_work_on->setText("Fertig! 8");

    QCOMPARE(accessibleOf(form.Drive1)->text(QAccessible::Value), form.Drive1->currentText());
    QVERIFY(!form.Drive1->currentText().isEmpty());
    const std::pair<QLabel *, QString> lines[] = {
        {form.cur_work_on, "Fertig! 8"}, {form.status_prozent, "3/8 | 37%"}, {form.cf_path, "/srv/klein"}};
    for (const auto &[label, text] : lines) {
        QAccessibleInterface *accessible = accessibleOf(label);
        QCOMPARE(accessible->text(QAccessible::Description), text);
        QVERIFY(accessible->textInterface());
        QCOMPARE(accessible->textInterface()->text(0, accessible->textInterface()->characterCount()), text);
    }
    QAccessibleInterface *cell = accessibleOf(form.cf_toggle);
    QCOMPARE(cell->text(QAccessible::Description), QString("/srv/klein"));
    QVERIFY(cell->state().checked);
    // The cells' pictures are their look, not parts to walk into.
    QCOMPARE(cell->childCount(), 0);
}

void TestWindowAccessibility::labelsThatArePressed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("exits");
    QTest::addColumn<bool>("creditsShown");
    QTest::newRow("the close picture ends the program") << "Image1" << 1 << false;
    QTest::newRow("Info shows the credits") << "info" << 0 << true;
}

void TestWindowAccessibility::labelsThatArePressed()
{
    QFETCH(QString, name);
    AppFolderFixture folder;
    int exits = 0;
    LoadedForm loaded(folder, WindowParts{.exit = [&exits] { ++exits; }});
    Form1 &form = *loaded.form;
    form.showWindow();

    pressByAction(form.findChild<QObject *>(name));

    QTEST(exits, "exits");
    QTEST(form.creditsWindow() && form.creditsWindow()->isVisible(), "creditsShown");
}

// Each folder is read by its own name, without the spaces that show its
// depth (a name may begin with spaces of its own); its path tells where it lies.
void TestWindowAccessibility::folderItemsAreReadByTheirNames()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("outer/  inner/deepest"));
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    Form1 &form = *loaded.form;
    const QString inner = QDir(dir.path()).filePath("outer/  inner");
    form.Dir1->setPath(inner);

    QAccessibleInterface *list = accessibleOf(form.Dir1);
    QCOMPARE(list->childCount(), form.Dir1->count());
    QStringList names;
    QStringList descriptions;
    for (int i = 0; i < list->childCount(); ++i) {
        names << list->child(i)->text(QAccessible::Name);
        descriptions << list->child(i)->text(QAccessible::Description);
    }
    QCOMPARE(names.last(3), QStringList({"outer", "  inner", "deepest"}));
    QCOMPARE(descriptions.last(3), QStringList({QDir(dir.path()).filePath("outer"), inner, inner + "/deepest"}));
    QCOMPARE(names.first(), QString("/"));
    QVERIFY(form.Dir1->item(form.Dir1->count() - 1)->text().startsWith("    ")); // the look stays
}

// Everything of the window that reports the focus, walked as a screen reader
// walks the tree.
void collectFocused(QAccessibleInterface *accessible, QStringList &focused, int depth = 0)
{
    if (!accessible || depth > 6)
        return;
    if (accessible->state().focused)
        focused << (accessible->object() ? accessible->object()->objectName() : accessible->text(QAccessible::Name));
    for (int i = 0; i < accessible->childCount(); ++i)
        collectFocused(accessible->child(i), focused, depth + 1);
}

void TestWindowAccessibility::oneThingFocusedAtATime_data()
{
    QTest::addColumn<QString>("focusedFirst");
    QTest::addColumn<QString>("focusedThen");
    QTest::addColumn<QStringList>("reported"); // what reports the focus at the end
    QTest::newRow("from the picture list to the options button") << "File1" << "optionen" << QStringList{"optionen"};
    QTest::newRow("from the folder list to the picture list") << "Dir1" << "File1" << QStringList{"b.bmp"};
    QTest::newRow("from the options button to the folder list") << "optionen" << "Dir1" << QStringList{"pictures"};
}

// One control, or one entry of the list that has the focus, reports it; the
// lists' current entries do not keep it when the focus leaves.
void TestWindowAccessibility::oneThingFocusedAtATime()
{
    QFETCH(QString, focusedFirst);
    QFETCH(QString, focusedThen);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("pictures"));
    for (const char *name : {"a.bmp", "b.bmp"}) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(QDir(dir.path()).filePath(QString("pictures/") + name)));
    }
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    Form1 &form = *loaded.form;
    form.Dir1->setPath(QDir(dir.path()).filePath("pictures"));
    form.File1->setCurrentRow(1);
    form.showWindow();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    form.findChild<QWidget *>(focusedFirst)->setFocus(Qt::TabFocusReason);
    QStringList focused;
    collectFocused(accessibleOf(&form), focused);
    QCOMPARE(focused.size(), 1);
    form.findChild<QWidget *>(focusedThen)->setFocus(Qt::TabFocusReason);
    focused.clear();
    collectFocused(accessibleOf(&form), focused);
    QTEST(focused, "reported");
    // The entry that reports it is the list's focus child, as the bridge asks.
    if (QAccessibleInterface *list = accessibleOf(form.findChild<QWidget *>(focusedThen)); list->role() == QAccessible::List)
        QCOMPARE(list->focusChild()->text(QAccessible::Name), focused.first());
}

void TestWindowAccessibility::optionsPanelFoldedAndOpen_data()
{
    QTest::addColumn<bool>("byAction"); // pressed by assistive technology, else by the keyboard
    QTest::newRow("pressed by its action") << true;
    QTest::newRow("pressed by the keyboard") << false;
}

// Folded, the panel's controls are not among the window's children and the
// options button says collapsed; opened, they are, it says expanded, and the
// change is told: the button's state, each control shown, the children
// changed. Folding tells the reverse.
void TestWindowAccessibility::optionsPanelFoldedAndOpen()
{
    QFETCH(bool, byAction);
    AppFolderFixture folder;
    LoadedForm loaded(folder);
    Form1 &form = *loaded.form;
    form.showWindow();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const auto press = [&] {
        if (byAction) {
            pressByAction(form.optionen);
        } else {
            form.optionen->setFocus(Qt::TabFocusReason);
            QTest::keyClick(form.optionen, Qt::Key_Space);
        }
    };
    QAccessibleInterface *button = accessibleOf(form.optionen);

    for (bool open : {true, false}) {
        const QStringList shownBefore = childNames(form);
        QCOMPARE(button->state().expanded, !open);
        QCOMPARE(button->state().collapsed, open);
        QVERIFY(button->state().expandable);
        for (const QString &name : panelControls)
            QCOMPARE(shownBefore.contains(name), !open);
        for (const QString &name : mainControls)
            QVERIFY2(shownBefore.contains(name), qPrintable(name));
        QVERIFY(!shownBefore.contains("options_back")); // a picture, no control
        QVERIFY(!shownBefore.contains("(index differs)"));

        EventSpy spy;
        QVERIFY(QAccessible::isActive());
        press();
        QCOMPARE(form.optionsOpen(), open);
        QCOMPARE(button->state().expanded, open);
        const QList<Told> stateChanges = spy.of(form.optionen, QAccessible::StateChanged);
        QCOMPARE(stateChanges.size(), 1);
        QVERIFY(stateChanges.first().changed.expanded);
        for (const QString &name : panelControls) {
            QObject *control = form.findChild<QObject *>(name);
            QCOMPARE(spy.of(control, open ? QAccessible::ObjectShow : QAccessible::ObjectHide).size(), 1);
            QCOMPARE(spy.of(control, open ? QAccessible::ObjectHide : QAccessible::ObjectShow).size(), 0);
        }
        QCOMPARE(spy.of(form.Dir1, QAccessible::ObjectHide).size(), 0);
        QCOMPARE(spy.of(form.options_back, QAccessible::ObjectShow).size(), 0); // a picture, no control
        QCOMPARE(spy.of(&form, QAccessible::ObjectReorder).size(), 1);
        const QStringList shownAfter = childNames(form);
        for (const QString &name : panelControls)
            QCOMPARE(shownAfter.contains(name), open);
    }
}

// During a batch the bar's value changes and the count's text are told; at
// its end the focus is back where it was and then the outcome is told as the
// status line's new text.
void TestWindowAccessibility::progressAndOutcomeAreTold()
{
    AppFolderFixture folder;
    folder.writeConfig({"new_picture_width=20", "same_directory=true", "new_directory_name=Resized",
                        "override_smaller_pictures=false", "cfyn=false", "language=Deutsch"});
    folder.writeLanguage("Deutsch", namingLanguage());
    const QString registry = qEnvironmentVariable("SKALVO_APP_DIR") + "/components.ini";
    if (!QFile::exists(registry))
        QSKIP("The application folder holds no component registry.");
    qputenv("SKALVO_COMPONENT_REGISTRY", registry.toLocal8Bit());
    std::unique_ptr<Form1> made;
    int exits = 0;
    try {
        made = std::make_unique<Form1>(WindowParts{.exit = [&exits] { ++exits; }}); // the real bar control, created by name
    } catch (const StartUpError &error) {
        QFAIL(qPrintable(error.message()));
    }
    Form1 &form = *made;
    form_load(form);
    form.showWindow(); // the control makes its bar when its window is shown
    QProgressBar *bar = form.progressWindow() ? form.progressWindow()->findChild<QProgressBar *>() : nullptr;
    QVERIFY(bar);
    QAccessibleInterface *accessibleBar = accessibleOf(bar);
    QCOMPARE(accessibleBar->role(), QAccessible::ProgressBar);
    QCOMPARE(accessibleBar->text(QAccessible::Name), QString("text of FORTSCHRITT"));
    QVERIFY(accessibleBar->valueInterface());

    QTemporaryDir pictures;
    for (const char *name : {"a.bmp", "b.bmp"}) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(pictures.filePath(name)));
    }
    form.Dir1->setPath(pictures.path());
    QCOMPARE(form.File1->count(), 2);
    for (int i = 0; i < form.File1->count(); ++i)
        form.File1->setSelected(i, true);
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.File1->setFocus(Qt::TabFocusReason);

    EventSpy spy;
    QVERIFY(QAccessible::isActive());
    form.umwandeln_button->click();
    // Pressed through assistive technology while the batch runs, which the
    // input guard cannot drop, the buttons do nothing.
    for (QObject *button : std::initializer_list<QObject *>{form.Image1, form.loeschen, form.optionen, form.info})
        pressByAction(button);
    QCOMPARE(exits, 0);
    QVERIFY(QFile::exists(pictures.filePath("a.bmp")));
    QVERIFY(!form.optionsOpen());
    QVERIFY(!form.creditsWindow());
    QTRY_COMPARE_WITH_TIMEOUT(form.cur_work_on->text(), QString("text of FILES_READY2"), 60000);

    QList<int> values;
    for (const Told &told : spy.of(bar, QAccessible::ValueChanged))
        values << told.value.toInt();
    QCOMPARE(values, QList<int>({50, 100}));
    QStringList counts;
    for (const Told &told : spy.of(form.status_prozent, QAccessible::TextUpdated))
        counts << told.text;
    QCOMPARE(counts, QStringList({"1/2 | 50%", "2/2 | 100%"}));
    const QList<Told> lines = spy.of(form.cur_work_on, QAccessible::TextUpdated);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last().text, QString("text of FILES_READY2"));
    QCOMPARE(spy.of(form.cur_work_on, QAccessible::DescriptionChanged).size(), lines.size());
    QCOMPARE(QApplication::focusWidget(), form.File1);
    QAccessibleInterface *status = accessibleOf(form.cur_work_on);
    QCOMPARE(status->role(), QAccessible::StatusBar);
    QCOMPARE(status->text(QAccessible::Name), QString("text of STATUSZEILE"));
    QCOMPARE(status->text(QAccessible::Description), QString("text of FILES_READY2"));
}

QTEST_MAIN(TestWindowAccessibility)
#include "tst_windowaccessibility.moc"
