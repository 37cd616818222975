// Where the keyboard focus goes on the real window when the control holding
// it is disabled, hidden or folded away by a press: to the pressed control or
// the options button, never along the Tab order, and never onto the delete
// button, where Enter deletes at once.

#include "AppFolderFixture.h"
#include "BatchInputGuard.h"
#include "Dialogs.h"
#include "FocusHandOff.h"
#include "HelpWindow.h"
#include "OptionToggle.h"
#include "SkinWidgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

// The settings of a start with the given output: "same", "new" or "custom".
QStringList startSettings(const QString &output)
{
    return {"new_picture_width=500",
            QString("same_directory=") + (output == "same" ? "true" : "false"),
            "new_directory_name=Resized",
            "override_smaller_pictures=false",
            QString("cfyn=") + (output == "custom" ? "true" : "false"),
            "custom_folder=/srv/klein",
            "language=Deutsch"};
}

QString nameOf(const QWidget *widget)
{
    return widget ? widget->objectName() : QString("(none)");
}

// A press of the pointer on a control, through the window as the window
// system delivers it (the control under the pointer takes the press and its
// release).
void click(Form1 &form, QWidget *control)
{
    const QPoint at = control->mapTo(&form, QPoint(control->width() / 2, control->height() / 2));
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, at);
}

// Shows a real message box, modal to the window, and closes it with Enter
// once it is up: the window loses its activation and, as a window manager
// gives it, gets it back.
void showAndCloseMessageBox(const dialogs::Message &message)
{
    QMessageBox box(QMessageBox::NoIcon, message.title, message.text, QMessageBox::Ok, message.parent);
    QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
    box.exec();
    if (message.parent)
        message.parent->window()->activateWindow();
}

struct Fixture {
    AppFolderFixture folder;
    std::optional<LoadedForm> loaded;
    Form1 *form = nullptr;

    explicit Fixture(const QString &output)
    {
        loaded.emplace(folder, startSettings(output));
        form = loaded->form.get();
        // A folder with a picture the delete button would take.
        AppFolderFixture::writeFile(folder.path() + "/photo.jpg", "not a real picture");
        form->Dir1->setPath(folder.path());
        form->File1->setSelected(0, true);
        dialogs::setMessageHandler(showAndCloseMessageBox);
        dialogs::setFolderBrowserHandler([](QWidget *, const QString &) { return QString("/srv/chosen"); });
    }
    ~Fixture()
    {
        dialogs::setMessageHandler({});
        dialogs::setFolderBrowserHandler({});
    }

    bool showActive(bool panelOpen)
    {
        form->setHeightTwips(panelOpen ? 6450.0f : 4215.0f);
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowActive(form);
    }

    QWidget *control(const QString &name) const { return form->findChild<QWidget *>(name); }
};

using Press = std::function<void(Form1 &)>;

const QMap<QString, Press> &presses()
{
    static const QMap<QString, Press> table = {
        {"click same folder", [](Form1 &f) { click(f, f.gleicher_ordner_toggle); }},
        {"click new subfolder", [](Form1 &f) { click(f, f.neuer_ordner_toggle); }},
        {"click custom folder", [](Form1 &f) { click(f, f.cf_toggle); }},
        {"click skip smaller", [](Form1 &f) { click(f, f.kleinere_toggle); }},
        {"click options", [](Form1 &f) { click(f, f.optionen); }},
        {"click save", [](Form1 &f) { click(f, f.settings); }},
        {"click width", [](Form1 &f) { click(f, f.neue_breite); }},
        {"click name box", [](Form1 &f) { click(f, f.neuer_ordner); }},
        {"click chooser", [](Form1 &f) { click(f, f.custom_folder); }},
        {"Enter", [](Form1 &f) { QTest::keyClick(f.windowHandle(), Qt::Key_Return); }},
        {"Space", [](Form1 &f) { QTest::keyClick(f.windowHandle(), Qt::Key_Space); }},
        // The delete button pressed by the pointer on a file that cannot be
        // deleted: a message box opens and closes.
        {"click delete, write-protected file",
         [](Form1 &f) {
             const QString photo = f.Dir1->path() + "/photo.jpg";
             QFile::setPermissions(photo, QFile::ReadOwner);
             click(f, f.loeschen);
             QFile::setPermissions(photo, QFile::ReadOwner | QFile::WriteOwner);
         }},
        // A batch: every key is dropped while it runs, and it shows a message
        // box; the focus ends where it began.
        {"batch with a message",
         [](Form1 &f) {
             conversion::BatchInputGuard batch;
             QTest::keyClick(f.windowHandle(), Qt::Key_Tab);
             dialogs::showMessage({&f, "Skalvo", "A picture could not be converted."});
             QTest::keyClick(f.windowHandle(), Qt::Key_Tab);
         }},
        // The user guide's window is active while the pointer presses a cell of
        // the window behind it; the window then comes back to the front.
        {"click same folder behind the guide",
         [](Form1 &f) {
             QTest::keyClick(f.windowHandle(), Qt::Key_F1);
             QVERIFY(QTest::qWaitForWindowActive(f.helpWindow()));
             click(f, f.gleicher_ordner_toggle);
             QCoreApplication::processEvents(); // the press is over
             f.activateWindow();
             QVERIFY(QTest::qWaitForWindowActive(&f));
         }},
    };
    return table;
}

} // namespace

class TestFocusHandOff : public QObject {
    Q_OBJECT

private slots:
    void focusAfterAPress_data();
    void focusAfterAPress();
    void deleteIsNeverHandedTheFocus();
    void tabStillWalksTheOrder();
};

void TestFocusHandOff::focusAfterAPress_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("panelOpen");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("focusAfter");

    // The name box, disabled by choosing another output, hands the focus to
    // the cell pressed: the Tab order would put it on the delete button.
    QTest::newRow("name box, same folder chosen") << "new" << true << "neuer_ordner" << "click same folder"
                                                  << "gleicher_ordner_toggle";
    QTest::newRow("name box, custom folder chosen") << "new" << true << "neuer_ordner" << "click custom folder"
                                                    << "cf_toggle";
    // The chooser, hidden by choosing another output.
    QTest::newRow("chooser, same folder chosen") << "custom" << true << "custom_folder" << "click same folder"
                                                 << "gleicher_ordner_toggle";
    QTest::newRow("chooser, new subfolder chosen") << "custom" << true << "custom_folder" << "click new subfolder"
                                                   << "neuer_ordner";
    // The chooser's folder browser closing leaves the focus on the chooser.
    QTest::newRow("chooser pressed") << "custom" << true << "neue_breite" << "click chooser" << "custom_folder";
    // A press that takes nothing from the focused control leaves it there.
    QTest::newRow("name box, skip smaller flipped") << "new" << true << "neuer_ordner" << "click skip smaller"
                                                    << "neuer_ordner";
    // The panel folding away takes the focus out of every one of its controls.
    for (const char *name : {"neue_breite", "neuer_ordner", "custom_folder", "settings", "kleinere_toggle",
                             "gleicher_ordner_toggle", "cf_toggle"}) {
        const QString output = QString(name) == "neuer_ordner" ? "new" : "custom";
        QTest::addRow("%s, panel folded", name) << output << true << name << "click options" << "optionen";
    }
    // A message box closing gives the focus back where it was.
    QTest::newRow("message box after delete") << "new" << true << "neuer_ordner"
                                              << "click delete, write-protected file" << "neuer_ordner";
    QTest::newRow("message box after save") << "new" << true << "neuer_ordner" << "click save" << "neuer_ordner";
    QTest::newRow("batch ends") << "custom" << true << "custom_folder" << "batch with a message"
                                << "custom_folder";
    QTest::newRow("batch ends, panel covered") << "same" << false << "umwandeln_button" << "batch with a message"
                                               << "umwandeln_button";
    // Hidden while another window was active: the window coming back does
    // not walk the Tab order from the hidden control.
    QTest::newRow("chooser hidden behind the guide") << "custom" << true << "custom_folder"
                                                     << "click same folder behind the guide" << "optionen";
}

void TestFocusHandOff::focusAfterAPress()
{
    QFETCH(QString, output);
    QFETCH(bool, panelOpen);
    QFETCH(QString, focused);
    QFETCH(QString, press);
    Fixture fixture(output);
    Form1 &form = *fixture.form;
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    const auto restoreConfigHome = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", configHome); });
    if (press == "click save") {
        // The settings file cannot be written, here nor in a per-user folder: a message box tells so.
        QVERIFY(QFile::remove(fixture.folder.configPath()));
        QVERIFY(QDir(fixture.folder.path()).mkdir("config.ini"));
        AppFolderFixture::writeFile(fixture.folder.path() + "/config-home", "a file, not a folder");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(fixture.folder.path() + "/config-home"));
    }
    QVERIFY(fixture.showActive(panelOpen));
    fixture.control(focused)->setFocus(Qt::TabFocusReason);
    QCOMPARE(nameOf(QApplication::focusWidget()), focused);

    presses()[press](form);

    QTRY_VERIFY(form.isActiveWindow());
    QTEST(nameOf(QApplication::focusWidget()), "focusAfter");
    QTEST(nameOf(form.focusWidget()), "focusAfter");
    QVERIFY(QFile::exists(fixture.folder.path() + "/photo.jpg"));
}

void TestFocusHandOff::deleteIsNeverHandedTheFocus()
{
    // From every control that takes the focus, and with each output chosen at
    // the start, every press on the panel in turn: the focus never lands on
    // the delete button, and the picture is never deleted.
    const QStringList panelPresses = {"click same folder", "click new subfolder", "click chooser", "Enter",
                                      "click custom folder", "click chooser", "Space", "click skip smaller",
                                      "click name box", "click same folder", "Enter", "click width",
                                      "click save", "click new subfolder", "Space", "click custom folder",
                                      "click options"};
    const QStringList startFocus = {"Drive1", "Dir1", "File1", "optionen", "umwandeln_button", "Command4",
                                    "select_all", "settings", "neue_breite", "neuer_ordner", "custom_folder",
                                    "kleinere_toggle", "gleicher_ordner_toggle", "neuer_ordner_toggle", "cf_toggle"};
    for (const QString output : {"same", "new", "custom"}) {
        for (const QString &start : startFocus) {
            Fixture fixture(output);
            Form1 &form = *fixture.form;
            QVERIFY(fixture.showActive(true));
            QWidget *first = fixture.control(start);
            if (!first->isEnabled() || first->isHidden())
                continue;
            first->setFocus(Qt::TabFocusReason);
            QStringList done;
            // Keys go to the panel's controls only: Enter on the convert button
            // would start a batch, which is not the point here.
            const auto focusOnPanel = [&form] {
                return form.focusWidget() && form.focusWidget()->mapTo(&form, QPoint(0, 0)).y() >= 281;
            };
            for (const QString &press : panelPresses) {
                const bool isKey = press == "Enter" || press == "Space";
                if (isKey && !focusOnPanel())
                    continue;
                QWidget *target = press == "click chooser"    ? static_cast<QWidget *>(form.custom_folder)
                                : press == "click name box" ? static_cast<QWidget *>(form.neuer_ordner)
                                                            : nullptr;
                if (target && (target->isHidden() || !target->isEnabled()))
                    continue;
                presses()[press](form);
                done << press;
                const QString where = QString("%1, from %2 after %3").arg(output, start, done.join(", "));
                QVERIFY2(QApplication::focusWidget() != form.loeschen, qPrintable(where));
                QVERIFY2(form.focusWidget() != form.loeschen, qPrintable(where));
                QVERIFY2(QFile::exists(fixture.folder.path() + "/photo.jpg"), qPrintable(where));
                // A confirming Enter, as one presses it after choosing an option.
                if (focusOnPanel()) {
                    QTest::keyClick(form.windowHandle(), Qt::Key_Return);
                    QVERIFY2(QFile::exists(fixture.folder.path() + "/photo.jpg"), qPrintable(where + ", Enter"));
                }
            }
        }
    }
}

void TestFocusHandOff::tabStillWalksTheOrder()
{
    // The person moves the focus to the delete button with Tab, and Enter
    // there deletes at once: the hand-off changes nothing of that.
    Fixture fixture("new");
    Form1 &form = *fixture.form;
    QVERIFY(fixture.showActive(true));
    form.neuer_ordner->setFocus(Qt::TabFocusReason);

    QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
    QCOMPARE(nameOf(QApplication::focusWidget()), QString("loeschen"));
    QTest::keyClick(form.windowHandle(), Qt::Key_Return);

    QVERIFY(!QFile::exists(fixture.folder.path() + "/photo.jpg"));
    QCOMPARE(nameOf(QApplication::focusWidget()), QString("loeschen"));
}

QTEST_MAIN(TestFocusHandOff)
#include "tst_focushandoff.moc"
