/*
 * Tests ControlHost by hosting the qbProgressBar control, loaded from its plugin library, on a
 * plain QWidget form. initTestCase points the component registry at a temporary file through an
 * environment variable and registers the library there, so later hosts can create the control by
 * program identifier. Tests load stored properties from a PropertyBag, show the form to make the
 * control's QProgressBar, write properties by dispatch id, and watch the host's eventFired and
 * propertyChanged signals. Others cover design mode, saving, overflow on load, a failed create,
 * release, a deleted form, and dialogs the control raises reaching either this program's seam or
 * dialogs the program installed.
 */
#include "com/Automation.h"
#include "com/ControlHost.h"
#include "com/DialogBridge.h"
#include "qbProgressBar/Identity.h"

#include <Dialogs.h>

#include <QDialog>
#include <QDir>
#include <QPluginLoader>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace com;

namespace {

// Short names for the control's identity constants, so each test reads as the property it touches.
const char *const ProgId = qb::ProgId;
constexpr DispId ValueId = qb::DispIdValue;
constexpr DispId HwndId = qb::DispIdHwnd;
constexpr DispId OrientationId = qb::DispIdOrientation;
constexpr DispId ScrollingId = qb::DispIdScrolling;
constexpr DispId ChangeId = qb::DispIdChange;
// The bar's place on the form: x 170, y 247, 200 wide, 8 high; the host window takes this geometry
// and the bar fills it from (0,0).
const QRect BarPlace(170, 247, 200, 8);

// The stored form of the application's bar.
PropertyBag applicationBag()
{
    // Lower-case names check that loading matches regardless of case; forecolor 0x000080FF later
    // shows as #ff8000 in the style sheet.
    return PropertyBag({{"_extentx", 5292}, {"_extenty", 212}, {"forecolor", 0x000080FF}, {"scrolling", 1}});
}

// Reads the control's Hwnd property by dispatch; -1 means the read failed, 0 that no bar exists
// yet.
qint32 hwnd(ControlHost &host)
{
    QVariant value;
    if (failed(getProperty(host.control(), HwndId, &value)))
        return -1;
    return value.toInt();
}

// Dialogs a program installs for its components instead of its seam: they keep what they were asked.
struct RecordingDialogs : IHostDialogs {
    // Both lists belong to the running test and are set before these dialogs are installed;
    // cleanup clears them.
    QList<dialogs::Message> *messages = nullptr;
    QStringList *modalTitles = nullptr;

    void showMessage(QWidget *parent, const QString &title, const QString &text, MessageIcon icon) override
    {
        // The icon is converted by cast, so MessageIcon and dialogs::Icon values must line up.
        messages->append({parent, title, text, static_cast<dialogs::Icon>(icon)});
    }
    int execModal(QDialog &dialog) override
    {
        modalTitles->append(dialog.windowTitle());
        // Answers every modal dialog as accepted without showing it.
        return int(QDialog::Accepted);
    }
};

} // namespace

class TestControlHost : public QObject {
    Q_OBJECT

private:
    // Holds the registry file for the whole run, since the environment variable set in
    // initTestCase points into it.
    QTemporaryDir m_dir;
    // The plugin's exported library interface, used to register the class and to ask whether the
    // library may unload.
    IComponentLibrary *m_exports = nullptr;
    // Kept by the control library once handed to it, so it lives as long as the test.
    RecordingDialogs m_installed;

private slots:
    void initTestCase()
    {
        // As the window does at start-up: the components' dialogs come to this program's seam.
        installHostDialogs(&hostDialogs());
        const QString registry = m_dir.filePath("components.ini");
        // Set before any host is made; the registration below writes into this same file.
        qputenv("SKALVO_COMPONENT_REGISTRY", registry.toLocal8Bit());
        // The library is looked for in the folder named by SKALVO_APP_DIR, which the test run must
        // provide.
        const QString library = QDir(qEnvironmentVariable("SKALVO_APP_DIR")).filePath("qbProgressBar.so");
        QPluginLoader loader(library);
        m_exports = qobject_cast<IComponentLibrary *>(loader.instance());
        QVERIFY2(m_exports, qPrintable(loader.errorString()));
        // Registration must succeed before any test creates a host by name.
        QCOMPARE(m_exports->DllRegisterServer({registry, library}), S_OK);
    }

    // Follows the application's order: create the host on the form, load the stored bag, then show
    // the form.
    void hostsTheBarAsTheApplicationDoes()
    {
        QWidget form;
        form.resize(502, 281);
        auto host = std::make_unique<ControlHost>(ProgId, &form, BarPlace);
        QVERIFY2(host->control(), qPrintable(host->error()));
        QVERIFY(host->error().isEmpty());
        QCOMPARE(host->window()->parentWidget(), &form);
        QCOMPARE(host->window()->geometry(), BarPlace);

        QSignalSpy events(host.get(), &ControlHost::eventFired);
        QSignalSpy changes(host.get(), &ControlHost::propertyChanged);
        PropertyBag bag = applicationBag();
        QCOMPARE(host->load(&bag), S_OK);
        QCOMPARE(hwnd(*host), 0); // no bar before the first show
        // Until the form is shown the control has made no QProgressBar.
        QVERIFY(!form.findChild<QProgressBar *>());

        form.show();
        const auto *bar = form.findChild<QProgressBar *>();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QVERIFY(hwnd(*host) > 0);
        // The bar sits at (0,0) of the host window, which itself holds BarPlace on the form.
        QCOMPARE(bar->geometry(), QRect(0, 0, 200, 8));
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
        QVERIFY2(bar->styleSheet().contains("#ff8000"), qPrintable(bar->styleSheet())); // orange fill
        QVERIFY2(!bar->styleSheet().contains("margin-right"), qPrintable(bar->styleSheet())); // smooth
        QCOMPARE(events.count(), 1); // the first show at run time raises Change once
        QCOMPARE(events.at(0).at(0).value<DispId>(), ChangeId);
        // Raising Change is not a property change, so propertyChanged has not fired yet.
        QCOMPARE(changes.count(), 0);

        // Writing Value 42 moves the bar, raises Change again (count 2) and emits one
        // propertyChanged naming Value.
        QCOMPARE(host->put(ValueId, 42), S_OK);
        QCOMPARE(bar->value(), 42);
        QCOMPARE(events.count(), 2);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toString(), QStringLiteral("Value"));
    }

    // Restores the seam after each test: clears both handlers, reinstalls this program's host
    // dialogs in place of m_installed, and drops pointers to lists that were locals of the
    // finished test.
    void cleanup()
    {
        dialogs::setMessageHandler({});
        dialogs::setModalHandler({});
        installHostDialogs(&hostDialogs());
        m_installed.messages = nullptr;
        m_installed.modalTitles = nullptr;
    }

    // The control lives in its own library with its own copy of the dialog
    // seam; a library created by name answers through the dialogs the program
    // installed: in a window, this program's seam (as initTestCase installs).
    void theHostAnswersTheControlsDialogs_data()
    {
        QTest::addColumn<bool>("aboutBox");
        QTest::addColumn<bool>("throughSeam"); // false: through dialogs the program installed itself
        QTest::newRow("message box of a bar that cannot be made") << false << true;
        QTest::newRow("about box") << true << true;
        QTest::newRow("installed: message box of a bar that cannot be made") << false << false;
        QTest::newRow("installed: about box") << true << false;
    }

    void theHostAnswersTheControlsDialogs()
    {
        QFETCH(bool, aboutBox);
        QFETCH(bool, throughSeam);
        // What reached whoever answers the component's dialogs, and what reached the other one.
        QList<dialogs::Message> messages;
        QStringList modalTitles;
        QList<dialogs::Message> elsewhere;
        QStringList elsewhereTitles;
        // Whichever side should not answer records into the elsewhere lists, which must stay empty
        // at the end.
        QList<dialogs::Message> &seamMessages = throughSeam ? messages : elsewhere;
        QStringList &seamTitles = throughSeam ? modalTitles : elsewhereTitles;
        dialogs::setMessageHandler([&](const dialogs::Message &message) { seamMessages.append(message); });
        dialogs::setModalHandler([&](QDialog &dialog) {
            seamTitles.append(dialog.windowTitle());
            return int(QDialog::Accepted);
        });
        // m_installed records into the opposite pair from the seam handlers, so only the answering
        // side's lists fill.
        m_installed.messages = throughSeam ? &elsewhere : &messages;
        m_installed.modalTitles = throughSeam ? &elsewhereTitles : &modalTitles;
        // Only the installed-dialogs rows replace the seam; the other rows keep what initTestCase
        // installed.
        if (!throughSeam)
            installHostDialogs(&m_installed);

        auto form = std::make_unique<QWidget>();
        ControlHost host(ProgId, form.get(), BarPlace);
        QVERIFY2(host.control(), qPrintable(host.error()));
        QCOMPARE(host.load(nullptr), S_OK);
        form->show();
        if (aboutBox) {
            QVariantList none;
            QCOMPARE(callMethod(host.control(), "About", none, nullptr), S_OK);
            QCOMPARE(modalTitles, QStringList{"About the control"});
            QVERIFY(messages.isEmpty());
        } else {
            form.reset(); // the control's window goes with the form: no new bar can be made
            ExcepInfo error;
            // Writing Scrolling here asks for a bar that cannot be made: the write fails with
            // E_OBJECT_DEFINED and the control shows one critical error message.
            QCOMPARE(host.put(ScrollingId, 1, &error), E_OBJECT_DEFINED);
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.at(0).title, QStringLiteral("Error"));
            QCOMPARE(messages.at(0).text, QStringLiteral("ProgressBar could not be created"));
            QCOMPARE(messages.at(0).icon, dialogs::Icon::Critical);
            QVERIFY(modalTitles.isEmpty());
        }
        QVERIFY(elsewhere.isEmpty());
        QVERIFY(elsewhereTitles.isEmpty());
    }

    // Changing orientation replaces the bar: it gets a new Hwnd, only one bar remains on the form,
    // and the new one is vertical and visible because the form already is.
    void orientationGivesANewBar()
    {
        QWidget form;
        ControlHost host(ProgId, &form, BarPlace);
        QCOMPARE(host.load(nullptr), S_OK);
        form.show();
        const qint32 before = hwnd(host);
        QSignalSpy events(&host, &ControlHost::eventFired);
        QCOMPARE(host.put(OrientationId, 1), S_OK);
        QVERIFY(hwnd(host) > 0);
        QVERIFY(hwnd(host) != before);
        // One Change event for the replacement bar.
        QCOMPARE(events.count(), 1);
        QCOMPARE(form.findChildren<QProgressBar *>().size(), 1);
        QVERIFY(form.findChild<QProgressBar *>()->isVisible()); // created while the form is visible
        QCOMPARE(form.findChild<QProgressBar *>()->orientation(), Qt::Vertical);
    }

    // With userMode false the host reports design mode as ambient UserMode; the control then draws
    // the bar full (100 whatever Value is) and raises no events.
    void designerShowsAFullBarWithoutEvents()
    {
        QWidget form;
        ControlHost host(ProgId, &form, BarPlace, /*userMode=*/false);
        QSignalSpy events(&host, &ControlHost::eventFired);
        QCOMPARE(host.ambientProperty(DISPID_AMBIENT_USERMODE), QVariant(false));
        QCOMPARE(host.load(nullptr), S_OK);
        form.show();
        QCOMPARE(host.put(ValueId, 10), S_OK);
        QCOMPARE(form.findChild<QProgressBar *>()->value(), 100);
        QCOMPARE(events.count(), 0);
    }

    // Of the four stored properties only ForeColor and Scrolling differ from their defaults; the
    // extents are not saved back, and names come out in the control's own case.
    void savingStoresOnlyWhatDiffersFromTheDefaults()
    {
        QWidget form;
        ControlHost host(ProgId, &form, BarPlace);
        PropertyBag stored = applicationBag();
        QCOMPARE(host.load(&stored), S_OK);
        PropertyBag saved;
        QCOMPARE(host.save(saved), S_OK);
        QCOMPARE(saved.names(), (QStringList{"ForeColor", "Scrolling"}));
        QCOMPARE(saved.value("ForeColor").toInt(), 0x000080FF);
    }

    // 40000 lies beyond the 16-bit range (up to 32767), so the load fails with DISP_E_OVERFLOW and
    // the host window stays hidden when the form shows.
    void storedValueThatOverflowsFailsTheLoad()
    {
        QWidget form;
        ControlHost host(ProgId, &form, BarPlace);
        PropertyBag stored({{"max", 40000}});
        QCOMPARE(host.load(&stored), DISP_E_OVERFLOW);
        form.show();
        QVERIFY(!host.window()->isVisible());
    }

    // A host for an unregistered name has neither control nor window; its error names the
    // identifier, and later calls fail with that same text in ExcepInfo.
    void unknownControlLeavesNoControlAndSaysWhy()
    {
        QWidget form;
        ControlHost host("qbProgressBar.Nothing", &form, BarPlace);
        QVERIFY(!host.control());
        QVERIFY(!host.window());
        QVERIFY2(host.error().contains("qbProgressBar.Nothing"), qPrintable(host.error()));
        ExcepInfo error;
        QVERIFY(failed(host.put(ValueId, 1, &error)));
        QCOMPARE(error.description, host.error());
        QVERIFY(failed(host.load(nullptr)));
    }

    // release drops the control and removes every widget it added to the form, not just the bar.
    void releaseTakesTheControlOutOfTheForm()
    {
        QWidget form;
        ControlHost host(ProgId, &form, BarPlace);
        host.load(nullptr);
        form.show();
        QVERIFY(form.findChild<QProgressBar *>());
        host.release();
        QVERIFY(!host.control());
        QVERIFY(!form.findChild<QProgressBar *>());
        QVERIFY(form.findChildren<QWidget *>().isEmpty());
    }

    void changeHandlerThatReleasesTheControl()
    {
        QWidget form;
        ControlHost host(ProgId, &form, BarPlace);
        host.load(nullptr);
        form.show();
        // The write that raised the event is still running inside the control.
        HResult aliveDuringTheCall = S_OK;
        // The handler releases the host from inside the Value write; DllCanUnloadNow still answers
        // S_FALSE there, so the control stays alive until the write returns, and answers S_OK
        // afterwards.
        connect(&host, &ControlHost::eventFired, &host, [&] {
            host.release();
            aliveDuringTheCall = m_exports->DllCanUnloadNow();
        });
        QCOMPARE(host.put(ValueId, 5), S_OK);
        QCOMPARE(aliveDuringTheCall, S_FALSE);
        QVERIFY(!host.control());
        QCOMPARE(m_exports->DllCanUnloadNow(), S_OK);
    }

    // Deleting the form first takes the control's window with it; the host sees this as a null
    // window() and writes still succeed.
    void formDestroyedBeforeTheHost()
    {
        auto form = std::make_unique<QWidget>();
        ControlHost host(ProgId, form.get(), BarPlace);
        host.load(nullptr);
        form->show();
        form.reset(); // Qt deletes the control's window with the form
        QVERIFY(!host.window());
        QCOMPARE(host.put(ValueId, 5), S_OK); // the control only stores the value now
    }
};

// QTEST_MAIN rather than the GUI-less form, since these tests create and show widgets.
QTEST_MAIN(TestControlHost)
#include "tst_controlhost.moc"
