/*
 * Tests QbProgress, a progress-bar control driven through com interfaces. The TestSite records
 * each property-change notice and Change event the control sends its container. The NativeBar
 * observer records each bar creation, message, move and destruction. The dialogs message handler
 * catches error boxes. Each test builds the control in a fixed order: create, setClientSite,
 * initProperties, then parent its window in a form. The bar itself appears on first show or on a
 * style write. The tests cover run-time behaviour, saving and loading through property bags in a
 * fixed alphabetical order, and calls by dispatch identifier.
 */
#include <ColorAndRange.h>
#include <QbProgress.h>

#include "com/ControlHost.h"

#include <Dialogs.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <functional>

using namespace qb;
using com::HResult;

namespace {

// The style of a bar with default Scrolling and Orientation; PBS_SMOOTH or PBS_VERTICAL is added
// when those properties ask for it.
constexpr quint32 Style = WS_CHILD | WS_VISIBLE;

// The container's side as the control sees it, recording what the control tells it.
class TestSite : public com::IControlSite {
public:
    // True means running. Tests set false for design mode, or an invalid QVariant for a container
    // that gives no answer.
    QVariant userMode = true;
    QStringList changedProperties;
    int changeEvents = 0;
    // Runs inside fireEvent, so a test can act while the control is still raising Change.
    std::function<void()> onChange;

    QVariant ambientProperty(com::DispId id) override
    {
        // Only user mode is answered; every other ambient property comes back as an invalid
        // QVariant.
        return id == com::DISPID_AMBIENT_USERMODE ? userMode : QVariant();
    }
    void onChanged(const QString &name) override { changedProperties.append(name); }
    void fireEvent(com::DispId id, const QVariantList &args) override
    {
        // Change is the one event expected, always with no arguments. A failing QCOMPARE returns
        // from this function, so the event is then not counted.
        QCOMPARE(id, DispIdChange);
        QVERIFY(args.isEmpty());
        ++changeEvents;
        if (onChange)
            onChange();
    }
};

// Builds an expected Message record: style and geometry are left zero and empty, as the observer
// reports them for messages.
BarCall message(quint32 handle, quint32 msg, quint32 wParam, quint32 lParam)
{
    return BarCall{BarCall::Message, handle, msg, wParam, lParam, 0, {}};
}

// Turns a palette colour into the 0x00BBGGRR form used in colour messages; << binds tighter than
// |, so (0xF0,0xF0,0xF0) becomes 0x00F0F0F0.
quint32 paletteRef(QPalette::ColorRole role)
{
    const QColor c = QApplication::palette().color(role);
    return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
}

} // namespace

class TestQbProgress : public QObject {
    Q_OBJECT

private:
    // The form is the parent of the control's window; destroying it deletes that window and the
    // bar inside.
    std::unique_ptr<QWidget> m_form;
    // Shared ownership: releasing the last holder terminates the control, which
    // releasingTheLastHolderTerminates relies on.
    std::shared_ptr<QbProgress> m_control;
    TestSite m_site;
    QList<BarCall> m_calls;
    QList<dialogs::Message> m_messages;

    // A new instance hosted in a form, loaded as new, not yet shown.
    void createControl(bool userMode = true)
    {
        // The site is set up before the control is attached to it, so user mode answers the same
        // from the very start.
        m_site.userMode = userMode;
        // No ExcepInfo is passed, so a failure shows only in the returned status.
        QCOMPARE(QbProgress::create(&m_control, nullptr), com::S_OK);
        m_control->setClientSite(&m_site);
        QCOMPARE(m_control->initProperties(), com::S_OK);
        m_form = std::make_unique<QWidget>();
        m_control->window()->setParent(m_form.get());
        // The window's client area is 200x8, so a bar filling it is reported with geometry
        // (0,0,200,8) whatever the window's position.
        m_control->window()->setGeometry(170, 247, 200, 8);
    }

    void showControl()
    {
        m_form->show();
        // Showing the control's window is what creates the bar the first time.
        m_control->window()->show();
    }

    void forget()
    {
        // Clears what the bar and site recorded. Captured message boxes are kept, since only init
        // clears those.
        m_calls.clear();
        m_site.changedProperties.clear();
        m_site.changeEvents = 0;
    }

    // Keeps only Message records, dropping Create, Destroy and Move, for tests that look only at
    // what was sent.
    QList<BarCall> messages() const
    {
        QList<BarCall> result;
        for (const BarCall &call : m_calls) {
            if (call.kind == BarCall::Message)
                result.append(call);
        }
        return result;
    }

private slots:
    void init()
    {
        m_calls.clear();
        m_messages.clear();
        // A fresh site brings user mode back to true and drops any onChange left by the previous
        // test.
        m_site = TestSite();
        NativeBar::setObserver([this](const BarCall &call) { m_calls.append(call); });
        dialogs::setMessageHandler([this](const dialogs::Message &m) { m_messages.append(m); });
    }

    void cleanup()
    {
        // The control is released while its form still exists. The static hooks are then put back
        // so the next test starts with real creation and no handlers.
        m_control.reset();
        m_form.reset();
        NativeBar::setObserver({});
        NativeBar::setCreationFails(false);
        QbProgress::setCommonControlsMissing(false);
        dialogs::setMessageHandler({});
        dialogs::setModalHandler({});
    }

    // ---- Run-time behaviour -------------------------------------------

    void firstShowCreatesTheBarWithTheCurrentValues()
    {
        // Before the first show there is no bar: Hwnd is 0, writes send nothing and raise no
        // Change, yet each write is still reported to the site by name.
        createControl();
        QCOMPARE(m_control->Hwnd(), 0u);
        QCOMPARE(m_control->setValue(5), com::S_OK);
        QCOMPARE(m_control->setForeColor(0x000080FF), com::S_OK);
        QVERIFY(m_calls.isEmpty()); // without a bar a write only stores
        QCOMPARE(m_site.changeEvents, 0);
        QCOMPARE(m_site.changedProperties, (QStringList{"Value", "ForeColor"}));
        forget();

        showControl();
        const quint32 hwnd = m_control->Hwnd();
        QVERIFY(hwnd != 0);
        // On first show the bar is created, then given BackColor (the button-face default, taken
        // from the palette), ForeColor, the default range 0..100 (0x00640000) and the stored
        // Value. One Change follows in user mode.
        const QList<BarCall> expected{
            BarCall{BarCall::Create, hwnd, 0, 0, 0, Style, QRect(0, 0, 200, 8)},
            message(hwnd, PBM_SETBKCOLOR, 0, paletteRef(QPalette::Button)),
            message(hwnd, PBM_SETBARCOLOR, 0, 0x000080FF),
            message(hwnd, PBM_SETRANGE, 0, 0x00640000),
            message(hwnd, PBM_SETPOS, 5, 0),
        };
        QCOMPARE(m_calls, expected);
        QCOMPARE(m_site.changeEvents, 1);
        QVERIFY(m_site.changedProperties.isEmpty());

        // A later show creates nothing new.
        m_control->window()->hide();
        // Hiding and showing again neither replaces the bar nor sends anything.
        m_control->window()->show();
        QCOMPARE(m_control->Hwnd(), hwnd);
        QCOMPARE(m_calls.size(), expected.size());
    }

    void rangeAndPositionMessages_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("value");
        QTest::addColumn<quint32>("rangeParam");
        QTest::addColumn<quint32>("positionParam");
        QTest::addColumn<int>("barShows");

        // Value is sent as written and only the bar clamps it. -5 goes out sign-extended as
        // 0xFFFFFFFB and is held at -1. With min 50 above max 10, the range word is 0x000A0032
        // (high 10, low 50) and the bar holds 50. The lowest 16-bit value -32768 goes out as
        // 0xFFFF8000.
        QTest::newRow("inside") << 0 << 100 << 30 << 0x00640000u << 30u << 30;
        QTest::newRow("negative low, negative value") << -1 << 100 << -5 << 0x0064FFFFu << 0xFFFFFFFBu << -1;
        QTest::newRow("above max, sent unchanged") << 0 << 100 << 150 << 0x00640000u << 150u << 100;
        QTest::newRow("below min, sent unchanged") << 10 << 20 << 5 << 0x0014000Au << 5u << 10;
        QTest::newRow("min above max") << 50 << 10 << 20 << 0x000A0032u << 20u << 50;
        QTest::newRow("extremes") << -32768 << 32767 << -32768 << 0x7FFF8000u << 0xFFFF8000u << -32768;
    }

    void rangeAndPositionMessages()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, value);
        QFETCH(quint32, rangeParam);
        QFETCH(quint32, positionParam);
        QFETCH(int, barShows);

        createControl();
        showControl();
        m_control->setMin(qint16(min));
        m_control->setMax(qint16(max));
        forget();
        // Every Value write sends the range again before the position, even when the range has not
        // changed.
        QCOMPARE(m_control->setValue(qint16(value)), com::S_OK);

        const quint32 hwnd = m_control->Hwnd();
        QCOMPARE(m_calls, (QList<BarCall>{message(hwnd, PBM_SETRANGE, 0, rangeParam),
                                          message(hwnd, PBM_SETPOS, positionParam, 0)}));
        QCOMPARE(int(m_control->Value()), value); // stored and read back unchanged
        QCOMPARE(m_control->bar()->position(), barShows);
        QCOMPARE(m_site.changeEvents, 1);
        QCOMPARE(m_site.changedProperties, QStringList{"Value"});
    }

    void sameValueTwiceSendsAndRaisesTwice()
    {
        createControl();
        showControl();
        forget();
        // Writing the same value twice is not skipped: each write sends range and position, and
        // each raises Change and a change notice.
        m_control->setValue(7);
        m_control->setValue(7);
        QCOMPARE(messages().size(), 4);
        QCOMPARE(m_site.changeEvents, 2);
        QCOMPARE(m_site.changedProperties, (QStringList{"Value", "Value"}));
    }

    void minAndMaxWritesSendRangeAndPosition()
    {
        createControl();
        showControl();
        m_control->setValue(40);
        forget();
        // Max and Min writes each send the new range and then the current position 40. Max 50
        // gives 0x00320000 (0..50); then Min -1 fills the low word, giving 0x0032FFFF. Each write
        // raises Change.
        m_control->setMax(50);
        m_control->setMin(-1);
        const quint32 hwnd = m_control->Hwnd();
        QCOMPARE(messages(), (QList<BarCall>{message(hwnd, PBM_SETRANGE, 0, 0x00320000),
                                             message(hwnd, PBM_SETPOS, 40, 0),
                                             message(hwnd, PBM_SETRANGE, 0, 0x0032FFFF),
                                             message(hwnd, PBM_SETPOS, 40, 0)}));
        QCOMPARE(m_site.changeEvents, 2);
        QCOMPARE(m_site.changedProperties, (QStringList{"Max", "Min"}));
    }

    void changeIsRaisedInsideTheWrite()
    {
        createControl();
        showControl();
        forget();
        // A Change handler that writes Value raises Change again, nested.
        int depth = 0;
        QList<qint16> seen;
        // Value is already stored when Change fires: the handler sees 1, then writes 99, which
        // raises Change again inside the first one and sees 99. The depth counter stops a third
        // round.
        m_site.onChange = [&] {
            seen.append(m_control->Value());
            if (++depth == 1)
                m_control->setValue(99);
        };
        m_control->setValue(1);
        QCOMPARE(seen, (QList<qint16>{1, 99}));
        QCOMPARE(m_control->Value(), qint16(99));
    }

    void designerShowsAFullBarAndRaisesNothing()
    {
        // In design mode the bar is always shown full: the position sent is Max (100), whatever
        // Value is stored. No Change is raised.
        createControl(/*userMode=*/false);
        m_control->setValue(10);
        showControl();
        m_control->setValue(20);
        const quint32 hwnd = m_control->Hwnd();
        QCOMPARE(messages().last(), message(hwnd, PBM_SETPOS, 100, 0));
        QCOMPARE(m_control->bar()->widget()->value(), 100);
        QCOMPARE(m_site.changeEvents, 0);
        QCOMPARE(m_control->Value(), qint16(20));
    }

    void containerWithoutUserModeCountsAsRunning()
    {
        createControl();
        // An invalid answer is set after creation but before the first show, and the control
        // treats it as running, so the show still raises Change.
        m_site.userMode = QVariant();
        showControl();
        QCOMPARE(m_site.changeEvents, 1);
    }

    void coloursAreSentOnlyWithABar_data()
    {
        QTest::addColumn<bool>("fore");
        QTest::addColumn<quint32>("color");
        QTest::addColumn<quint32>("sent");
        // Colour writes are converted as ConvertColor does, using the application palette.
        // 0x80000063 is not a known system colour and goes out as 0xFFFFFFFF, the bar's default.
        QTest::newRow("fore, direct") << true << 0x000080FFu << 0x000080FFu;
        QTest::newRow("fore, window text") << true << 0x80000008u << paletteRef(QPalette::Text);
        QTest::newRow("back, window") << false << 0x80000005u << paletteRef(QPalette::Base);
        QTest::newRow("back, not a colour") << false << 0x80000063u << 0xFFFFFFFFu;
    }

    void coloursAreSentOnlyWithABar()
    {
        QFETCH(bool, fore);
        QFETCH(quint32, color);
        QFETCH(quint32, sent);
        createControl();
        showControl();
        forget();
        const HResult hr = fore ? m_control->setForeColor(color) : m_control->setBackColor(color);
        QCOMPARE(hr, com::S_OK);
        QCOMPARE(m_calls, (QList<BarCall>{message(m_control->Hwnd(), fore ? PBM_SETBARCOLOR : PBM_SETBKCOLOR, 0, sent)}));
        QCOMPARE(fore ? m_control->ForeColor() : m_control->BackColor(), color);
        QCOMPARE(m_site.changedProperties, QStringList{fore ? "ForeColor" : "BackColor"});
        // Colour writes notify the site but never raise Change.
        QCOMPARE(m_site.changeEvents, 0);
    }

    void styleWritesMakeANewBar_data()
    {
        QTest::addColumn<bool>("orientation");
        QTest::addColumn<int>("value");
        QTest::addColumn<quint32>("style");
        // Only Orientation 1 gives a vertical bar and only Scrolling 1 a smooth one; any other
        // value, including 2 and -1, keeps the plain style while being stored as written.
        QTest::newRow("vertical") << true << 1 << (Style | PBS_VERTICAL);
        QTest::newRow("orientation 2 stays horizontal") << true << 2 << Style;
        QTest::newRow("smooth") << false << 1 << (Style | PBS_SMOOTH);
        QTest::newRow("scrolling 2 is segmented") << false << 2 << Style;
        QTest::newRow("scrolling -1 is segmented") << false << -1 << Style;
    }

    void styleWritesMakeANewBar()
    {
        QFETCH(bool, orientation);
        QFETCH(int, value);
        QFETCH(quint32, style);
        createControl();
        showControl();
        const quint32 before = m_control->Hwnd();
        forget();
        const HResult hr = orientation ? m_control->setOrientation(value) : m_control->setScrolling(value);
        QCOMPARE(hr, com::S_OK);
        const quint32 after = m_control->Hwnd();
        QVERIFY(after != 0 && after != before);
        // A style write destroys the old bar before creating the new one, which gets a different
        // handle; the new bar raises Change like a first show.
        QCOMPARE(m_calls.at(0), (BarCall{BarCall::Destroy, before, 0, 0, 0, 0, {}}));
        QCOMPARE(m_calls.at(1).kind, BarCall::Create);
        QCOMPARE(m_calls.at(1).style, style);
        QCOMPARE(orientation ? m_control->Orientation() : m_control->Scrolling(), value);
        QCOMPARE(m_site.changeEvents, 1);
        QCOMPARE(m_site.changedProperties, QStringList{orientation ? "Orientation" : "Scrolling"});
    }

    void styleWriteBeforeTheFirstShowCreatesABar()
    {
        createControl();
        // A style write before any show builds the bar at once and raises Change; the first show
        // then keeps that bar rather than making another.
        QCOMPARE(m_control->setScrolling(1), com::S_OK);
        QVERIFY(m_control->Hwnd() != 0);
        QCOMPARE(m_site.changeEvents, 1);
        // The first show then keeps that bar.
        const quint32 hwnd = m_control->Hwnd();
        showControl();
        QCOMPARE(m_control->Hwnd(), hwnd);
    }

    void barThatCannotBeCreated()
    {
        createControl();
        showControl();
        forget();
        NativeBar::setCreationFails(true);
        // When the new bar cannot be made, the write fails with E_OBJECT_DEFINED and an error box.
        // The written value stays stored, Hwnd drops to 0 and no change notice is sent. The only
        // record is the old bar's destruction.
        QCOMPARE(m_control->setOrientation(1), com::E_OBJECT_DEFINED);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.at(0).text, QStringLiteral("ProgressBar could not be created"));
        QCOMPARE(m_messages.at(0).title, QStringLiteral("Error"));
        QCOMPARE(m_messages.at(0).icon, dialogs::Icon::Critical);
        QCOMPARE(m_control->Orientation(), 1); // the written value stays stored
        QCOMPARE(m_control->Hwnd(), 0u);
        QVERIFY(m_site.changedProperties.isEmpty()); // the write's notification is skipped
        QCOMPARE(m_calls.size(), 1);                 // only the old bar's destruction
        QCOMPARE(m_calls.at(0).kind, BarCall::Destroy);

        // Later writes only store.
        NativeBar::setCreationFails(false);
        // After a failed creation the control has no bar. Later writes only store, and raise no
        // Change, even once creation works again.
        forget();
        QCOMPARE(m_control->setValue(3), com::S_OK);
        QCOMPARE(m_control->setForeColor(0xFF), com::S_OK);
        QVERIFY(m_calls.isEmpty());
        QCOMPARE(m_site.changeEvents, 0);
    }

    void barThatCannotBeCreatedAtTheFirstShow()
    {
        createControl();
        m_control->setValue(5);
        forget();
        NativeBar::setCreationFails(true);
        // A failure at first show puts the error box over the form being shown and leaves the
        // control's window visible with no bar.
        showControl();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.at(0).text, QStringLiteral("ProgressBar could not be created"));
        QCOMPARE(m_messages.at(0).parent, m_form.get()); // over the form that was being shown
        QCOMPARE(m_control->Hwnd(), 0u);
        QCOMPARE(m_site.changeEvents, 0);
        QVERIFY(m_calls.isEmpty());
        QVERIFY(m_control->window()->isVisible());
    }

    void styleWriteAfterTheFormIsGoneMakesNoStrayWindow()
    {
        createControl();
        showControl();
        m_form.reset(); // takes the control's window, and the bar inside it, along
        QVERIFY(!m_control->window());
        forget();
        // With its window gone, the control has nowhere to place a bar, so the style write fails
        // and no parentless QProgressBar is left behind.
        QCOMPARE(m_control->setScrolling(1), com::E_OBJECT_DEFINED);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.at(0).text, QStringLiteral("ProgressBar could not be created"));
        QCOMPARE(m_control->Hwnd(), 0u);
        QCOMPARE(m_control->Scrolling(), 1);
        QVERIFY(m_site.changedProperties.isEmpty());
        const QWidgetList windows = QApplication::topLevelWidgets();
        QVERIFY(std::none_of(windows.cbegin(), windows.cend(),
                             [](QWidget *w) { return qobject_cast<QProgressBar *>(w); }));
    }

    void barFailureThroughDispatchHasNoSourceOrDescription()
    {
        createControl();
        NativeBar::setCreationFails(true);
        // When the failure comes through invoke, the ExcepInfo gets the failure code, and its
        // source and description are cleared even though the description was already filled.
        QVariantList args{1};
        com::ExcepInfo error;
        error.description = "stale";
        QCOMPARE(m_control->invoke(DispIdScrolling, com::InvokeKind::PropertyPut, args, nullptr, &error),
                 com::E_OBJECT_DEFINED);
        QCOMPARE(error.scode, com::E_OBJECT_DEFINED);
        QVERIFY(error.source.isEmpty());
        QVERIFY(error.description.isEmpty());
    }

    void commonControlsMissing()
    {
        // With the common controls marked missing, create fails before an instance counts as live.
        // It hands back no object, fills the ExcepInfo and shows one error box.
        QbProgress::setCommonControlsMissing(true);
        const int before = QbProgress::liveObjects();
        com::ObjectPtr object;
        com::ExcepInfo error;
        QCOMPARE(QbProgress::create(&object, &error), com::E_OBJECT_DEFINED);
        QVERIFY(!object);
        QCOMPARE(error.scode, com::E_OBJECT_DEFINED);
        QCOMPARE(QbProgress::liveObjects(), before);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.at(0).text, QStringLiteral("Common Controls Library can not be initialized."));
        QCOMPARE(m_messages.at(0).title, QStringLiteral("Error"));
        QCOMPARE(m_messages.at(0).icon, dialogs::Icon::Critical);
    }

    void terminateDestroysTheBar()
    {
        createControl();
        showControl();
        const quint32 hwnd = m_control->Hwnd();
        QPointer<QProgressBar> widget = m_control->bar()->widget();
        // Terminate destroys the bar, deletes its widget and sets Hwnd back to 0.
        m_control->UserControl_Terminate();
        QCOMPARE(m_control->Hwnd(), 0u);
        QVERIFY(!widget);
        QCOMPARE(m_calls.last(), (BarCall{BarCall::Destroy, hwnd, 0, 0, 0, 0, {}}));
    }

    void releasingTheLastHolderTerminates()
    {
        createControl();
        showControl();
        const quint32 hwnd = m_control->Hwnd();
        QPointer<QWidget> window = m_control->window();
        // Releasing the only shared_ptr terminates the control: the bar is destroyed and the
        // control's window is deleted.
        m_control.reset();
        QCOMPARE(m_calls.last(), (BarCall{BarCall::Destroy, hwnd, 0, 0, 0, 0, {}}));
        QVERIFY(!window); // the control's window leaves the form with it
    }

    void resizeMovesTheBar()
    {
        createControl();
        showControl();
        forget();
        // Resizing the control's window sends one Move with the new client rectangle and nothing
        // else.
        m_control->window()->resize(300, 20);
        QCOMPARE(m_calls, (QList<BarCall>{BarCall{BarCall::Move, m_control->Hwnd(), 0, 0, 0, 0, QRect(0, 0, 300, 20)}}));
        QCOMPARE(m_control->bar()->widget()->geometry(), QRect(0, 0, 300, 20));
    }

    void frameBelongsToTheControlsWindow_data()
    {
        QTest::addColumn<int>("borderStyle");
        QTest::addColumn<int>("appearance");
        QTest::addColumn<int>("frameShape");
        QTest::addColumn<QRect>("barGeometry");
        // The border is drawn by the control's window, which is a QFrame, and the bar sits inside
        // it. 3D single gives a Panel with 2 pixels on each side, so 200x8 becomes (2,2,196,4).
        // Flat single gives a Box with 1 pixel, so (1,1,198,6). No border leaves the whole client
        // area.
        QTest::newRow("no border, 3D") << 0 << 1 << int(QFrame::NoFrame) << QRect(0, 0, 200, 8);
        QTest::newRow("no border, flat") << 0 << 0 << int(QFrame::NoFrame) << QRect(0, 0, 200, 8);
        QTest::newRow("single, 3D") << 1 << 1 << int(QFrame::Panel) << QRect(2, 2, 196, 4);
        QTest::newRow("single, flat") << 1 << 0 << int(QFrame::Box) << QRect(1, 1, 198, 6);
    }

    void frameBelongsToTheControlsWindow()
    {
        QFETCH(int, borderStyle);
        QFETCH(int, appearance);
        QFETCH(int, frameShape);
        QFETCH(QRect, barGeometry);
        createControl();
        showControl();
        // Appearance is written before BorderStyle; the site's notices must come in that same
        // order.
        QCOMPARE(m_control->setAppearance(appearance), com::S_OK);
        QCOMPARE(m_control->setBorderStyle(borderStyle), com::S_OK);
        auto *frame = qobject_cast<QFrame *>(m_control->window());
        QCOMPARE(int(frame->frameShape()), frameShape);
        // The bar, a child of the framed window, lies inside the frame.
        QCOMPARE(m_control->bar()->widget()->geometry(), barGeometry);
        QCOMPARE(m_site.changedProperties, (QStringList{"Appearance", "BorderStyle"}));
        QCOMPARE(m_control->BorderStyle(), borderStyle);
    }

    // ---- Stored properties ----------------------------------------------

    void savingDefaultsStoresNothing()
    {
        // A fresh control saves nothing. writesEntriesInTheirOrderWithTheirTypes shows that every
        // entry is written with its default, so this bag keeps only values that differ from their
        // defaults.
        createControl();
        com::PropertyBag bag;
        QCOMPARE(m_control->writeProperties(bag), com::S_OK);
        QVERIFY(bag.names().isEmpty());
    }

    void savedPropertiesLoadBack_data()
    {
        QTest::addColumn<com::DispId>("id");
        QTest::addColumn<int>("written");
        QTest::addColumn<QStringList>("storedNames");
        // Value 9 is saved as well; entries are written in their fixed order.
        QTest::newRow("Value") << DispIdValue << 7 << QStringList{"Value"};
        // Scrolling 2 is saved and read back as 2, although the bar would draw it as segmented.
        QTest::newRow("Min") << DispIdMin << 3 << QStringList{"Min", "Value"};
        QTest::newRow("Max") << DispIdMax << -4 << QStringList{"Max", "Value"};
        QTest::newRow("ForeColor") << DispIdForeColor << 0x000080FF << QStringList{"ForeColor", "Value"};
        QTest::newRow("BackColor") << DispIdBackColor << 0x00FFFFFF << QStringList{"BackColor", "Value"};
        QTest::newRow("Scrolling") << DispIdScrolling << 2 << QStringList{"Scrolling", "Value"};
        QTest::newRow("Orientation") << DispIdOrientation << 1 << QStringList{"Orientation", "Value"};
        QTest::newRow("Appearance") << DispIdAppearance << 0 << QStringList{"Appearance", "Value"};
        QTest::newRow("BorderStyle") << DispIdBorderStyle << 1 << QStringList{"BorderStyle", "Value"};
    }

    void savedPropertiesLoadBack()
    {
        QFETCH(com::DispId, id);
        QFETCH(int, written);
        QFETCH(QStringList, storedNames);
        createControl();
        m_control->setValue(9);
        QVariantList args{written};
        // The property is written by identifier through invoke, the same path a container uses,
        // with no ExcepInfo.
        QCOMPARE(m_control->invoke(id, com::InvokeKind::PropertyPut, args, nullptr, nullptr), com::S_OK);
        com::PropertyBag bag;
        QCOMPARE(m_control->writeProperties(bag), com::S_OK);
        QCOMPARE(bag.names(), storedNames);

        std::shared_ptr<QbProgress> loaded;
        // The loading instance gets no initProperties, so only the bag sets its values.
        QCOMPARE(QbProgress::create(&loaded, nullptr), com::S_OK);
        QCOMPARE(loaded->readProperties(bag), com::S_OK);
        QVariant value;
        QVariantList none;
        QCOMPARE(loaded->invoke(id, com::InvokeKind::PropertyGet, none, &value, nullptr), com::S_OK);
        // Going through toLongLong and then qint32 lets 16-bit and 32-bit properties be compared
        // with the written int alike.
        QCOMPARE(qint32(value.toLongLong()), written);
        if (id != DispIdValue)
            QCOMPARE(loaded->Value(), qint16(9)); // left as saved
    }

    void writesEntriesInTheirOrderWithTheirTypes()
    {
        // A bag that keeps every write, to see the order, values and defaults.
        struct RecordingBag : com::IPropertyBag {
            // Records each write in order, with its value and the default the control passes
            // along.
            QStringList names;
            QList<QVariant> defaults;
            QList<QVariant> values;
            HResult read(const QString &, QVariant *) override { return com::S_OK; }
            HResult write(const QString &name, const QVariant &value, const QVariant &defaultValue) override
            {
                names.append(name);
                values.append(value);
                defaults.append(defaultValue);
                return com::S_OK;
            }
        } bag;
        createControl();
        QCOMPARE(m_control->writeProperties(bag), com::S_OK);
        // Entries are written in alphabetical order, each with its default.
        QCOMPARE(bag.names, (QStringList{"Appearance", "BackColor", "BorderStyle", "ForeColor", "Max", "Min",
                                         "Orientation", "Scrolling", "Value"}));
        // The colour defaults go into the bag as signed 32-bit values: the button-face default for
        // BackColor (index 1) and the highlight default for ForeColor (index 3).
        QCOMPARE(bag.defaults.at(1), QVariant(qint32(0x8000000F)));
        QCOMPARE(bag.defaults.at(3), QVariant(qint32(0x8000000D)));
        // Max keeps its 16-bit type in both its value and its default, while Appearance is stored
        // as 32-bit.
        QCOMPARE(bag.defaults.at(4), QVariant::fromValue<qint16>(100));
        QCOMPARE(bag.values.at(4).metaType(), QMetaType::fromType<qint16>());
        QCOMPARE(bag.values.at(0).metaType(), QMetaType::fromType<qint32>());
    }

    void storeWithNamesInAnotherCase()
    {
        createControl();
        // Names are matched regardless of case, unknown entries such as _extentx are ignored, and
        // missing entries take their defaults.
        com::PropertyBag bag({{"_extentx", 5292}, {"_extenty", 212}, {"forecolor", 0x000080FF}, {"scrolling", 1}});
        QCOMPARE(m_control->readProperties(bag), com::S_OK);
        QCOMPARE(m_control->ForeColor(), 0x000080FFu);
        QCOMPARE(m_control->Scrolling(), 1);
        QCOMPARE(m_control->BackColor(), 0x8000000Fu);
        QCOMPARE(m_control->Max(), qint16(100));
    }

    void loadingSendsAndRaisesNothing()
    {
        createControl();
        showControl();
        forget();
        // Loading only stores, even with a bar on screen: it sends no messages, raises no Change
        // and sends no change notices.
        com::PropertyBag bag({{"Value", 50}, {"Max", 60}, {"ForeColor", 0xFF}, {"Scrolling", 1}});
        QCOMPARE(m_control->readProperties(bag), com::S_OK);
        QVERIFY(m_calls.isEmpty());
        QCOMPARE(m_site.changeEvents, 0);
        QVERIFY(m_site.changedProperties.isEmpty());
        QCOMPARE(m_control->Value(), qint16(50));
    }

    void emptyStoreLoadsANewInstance()
    {
        createControl();
        m_control->setValue(5);
        m_control->setBackColor(0);
        // An empty bag resets every property to its default, undoing the Value and BackColor
        // written above.
        com::PropertyBag empty;
        QCOMPARE(m_control->readProperties(empty), com::S_OK);
        QCOMPARE(m_control->Value(), qint16(0));
        QCOMPARE(m_control->BackColor(), 0x8000000Fu);
        QCOMPARE(m_control->ForeColor(), 0x8000000Du);
        QCOMPARE(m_control->Appearance(), 1);
        QCOMPARE(m_control->Max(), qint16(100));
    }

    void initPropertiesLeavesOrientationAndScrolling()
    {
        std::shared_ptr<QbProgress> fresh;
        QCOMPARE(QbProgress::create(&fresh, nullptr), com::S_OK);
        // initProperties sets Value back to 0 but leaves Scrolling and Orientation as they were; a
        // new instance starts with both at 0.
        fresh->setScrolling(1);
        fresh->setOrientation(1);
        fresh->setValue(5);
        QCOMPARE(fresh->initProperties(), com::S_OK);
        QCOMPARE(fresh->Scrolling(), 1);
        QCOMPARE(fresh->Orientation(), 1);
        QCOMPARE(fresh->Value(), qint16(0));

        std::shared_ptr<QbProgress> other;
        QbProgress::create(&other, nullptr);
        other->initProperties();
        QCOMPARE(other->Scrolling(), 0);
        QCOMPARE(other->Orientation(), 0);
    }

    void badStoredValueEndsTheLoad_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<HResult>("status");
        // 16-bit properties overflow outside -32768..32767, text gives a type mismatch, and 32-bit
        // properties overflow at 2^40.
        QTest::newRow("Max above 16 bits") << "Max" << QVariant(40000) << com::DISP_E_OVERFLOW;
        QTest::newRow("Min below 16 bits") << "Min" << QVariant(-40000) << com::DISP_E_OVERFLOW;
        QTest::newRow("Value not a number") << "Value" << QVariant("abc") << com::DISP_E_TYPEMISMATCH;
        QTest::newRow("Orientation beyond 32 bits") << "Orientation" << QVariant(qint64(1) << 40) << com::DISP_E_OVERFLOW;
    }

    void badStoredValueEndsTheLoad()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, stored);
        QFETCH(HResult, status);
        createControl();
        // Appearance comes first in the order: it keeps its new value.
        com::PropertyBag bag({{"Appearance", 0}, {name, stored}});
        // Loading stops at the bad entry and returns its status; Appearance, read earlier in the
        // order, keeps its loaded 0.
        QCOMPARE(m_control->readProperties(bag), status);
        QCOMPARE(m_control->Appearance(), 0);
    }

    void storeErrorEndsTheHandler()
    {
        // A store that fails on "Max" and records what was asked of it.
        struct FailingBag : com::IPropertyBag {
            // Only ForeColor is given a value. Other successful reads leave the value untouched,
            // so the control's code decides what happens with those entries.
            QStringList asked;
            HResult read(const QString &name, QVariant *value) override
            {
                asked.append(name);
                if (name == "Max")
                    return com::E_FAIL;
                if (name == "ForeColor")
                    *value = 0xFF;
                return com::S_OK;
            }
            HResult write(const QString &name, const QVariant &, const QVariant &) override
            {
                asked.append(name);
                return name == "Max" ? com::E_FAIL : com::S_OK;
            }
        };
        createControl();
        // Min is set beforehand, so its surviving value shows the load never reached it.
        m_control->setMin(5);
        FailingBag reading;
        // Reading stops at the failing Max and returns E_FAIL; ForeColor, read earlier, keeps the
        // 0xFF it got.
        QCOMPARE(m_control->readProperties(reading), com::E_FAIL);
        QCOMPARE(reading.asked, (QStringList{"Appearance", "BackColor", "BorderStyle", "ForeColor", "Max"}));
        QCOMPARE(m_control->ForeColor(), 0xFFu); // read before the failure: kept
        QCOMPARE(m_control->Min(), qint16(5));   // never reached

        FailingBag writing;
        // Writing stops at the same entry with the same status, after the same four earlier names.
        QCOMPARE(m_control->writeProperties(writing), com::E_FAIL);
        QCOMPARE(writing.asked, (QStringList{"Appearance", "BackColor", "BorderStyle", "ForeColor", "Max"}));
    }

    // ---- Dispatch -------------------------------------------------------

    void namesMatchRegardlessOfCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<com::DispId>("id");
        // Names match regardless of case, and About maps to the standard about-box identifier, not
        // a property.
        QTest::newRow("BackColor") << "backcolor" << DispIdBackColor;
        QTest::newRow("ForeColor") << "FORECOLOR" << DispIdForeColor;
        QTest::newRow("About") << "About" << com::DISPID_ABOUTBOX;
        QTest::newRow("Hwnd") << "hWnd" << DispIdHwnd;
        QTest::newRow("Max") << "Max" << DispIdMax;
        QTest::newRow("Value") << "value" << DispIdValue;
        QTest::newRow("Min") << "Min" << DispIdMin;
        QTest::newRow("Scrolling") << "Scrolling" << DispIdScrolling;
        QTest::newRow("Orientation") << "Orientation" << DispIdOrientation;
        QTest::newRow("BorderStyle") << "borderstyle" << DispIdBorderStyle;
        QTest::newRow("Appearance") << "Appearance" << DispIdAppearance;
    }

    void namesMatchRegardlessOfCase()
    {
        QFETCH(QString, name);
        QFETCH(com::DispId, id);
        createControl();
        com::DispId found = 0;
        QCOMPARE(m_control->getIdOfName(name, &found), com::S_OK);
        QCOMPARE(found, id);
    }

    void badCallsFailWithoutSideEffects_data()
    {
        QTest::addColumn<com::DispId>("id");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<HResult>("status");
        // Hwnd accepts no write. Value must be a number from -32768 to 32767. A write takes
        // exactly one argument and a read none. About cannot be read as a property.
        QTest::newRow("Hwnd is read only") << DispIdHwnd << int(com::InvokeKind::PropertyPut) << QVariantList{1}
                                           << com::DISP_E_MEMBERNOTFOUND;
        QTest::newRow("unknown id") << 0x12345 << int(com::InvokeKind::PropertyGet) << QVariantList{}
                                    << com::DISP_E_MEMBERNOTFOUND;
        QTest::newRow("Value of text") << DispIdValue << int(com::InvokeKind::PropertyPut) << QVariantList{"abc"}
                                       << com::DISP_E_TYPEMISMATCH;
        QTest::newRow("Value too big") << DispIdValue << int(com::InvokeKind::PropertyPut) << QVariantList{32768}
                                       << com::DISP_E_OVERFLOW;
        QTest::newRow("two arguments") << DispIdValue << int(com::InvokeKind::PropertyPut) << QVariantList{1, 2}
                                       << com::DISP_E_BADPARAMCOUNT;
        QTest::newRow("read with an argument") << DispIdMax << int(com::InvokeKind::PropertyGet) << QVariantList{1}
                                               << com::DISP_E_BADPARAMCOUNT;
        QTest::newRow("About is no property") << com::DISPID_ABOUTBOX << int(com::InvokeKind::PropertyGet)
                                              << QVariantList{} << com::DISP_E_MEMBERNOTFOUND;
    }

    void badCallsFailWithoutSideEffects()
    {
        QFETCH(com::DispId, id);
        QFETCH(int, kind);
        QFETCH(QVariantList, args);
        QFETCH(HResult, status);
        createControl();
        showControl();
        forget();
        com::ExcepInfo error;
        QCOMPARE(m_control->invoke(id, com::InvokeKind(kind), args, nullptr, &error), status);
        QCOMPARE(error.scode, status);
        // A rejected call leaves nothing behind: no bar messages, no change notices, and Value
        // stays 0.
        QVERIFY(m_calls.isEmpty());
        QVERIFY(m_site.changedProperties.isEmpty());
        QCOMPARE(m_control->Value(), qint16(0));
    }

    void valueByItsDispatchIdentifier()
    {
        createControl();
        showControl();
        QVariantList args{QVariant(64)};
        // Value is reached here by its numeric dispatch identifier: the write moves the bar to 64
        // and the read returns a qint16.
        QCOMPARE(m_control->invoke(0x6803000F, com::InvokeKind::PropertyPut, args, nullptr, nullptr), com::S_OK);
        QCOMPARE(m_control->bar()->position(), 64);
        QVariant value;
        QVariantList none;
        QCOMPARE(m_control->invoke(0x6803000F, com::InvokeKind::PropertyGet, none, &value, nullptr), com::S_OK);
        QCOMPARE(value, QVariant::fromValue<qint16>(64));
        // A read may also come as a call without arguments.
        QCOMPARE(m_control->invoke(DispIdHwnd, com::InvokeKind::Method, none, &value, nullptr), com::S_OK);
        // A Method call without arguments on Hwnd returns the bar's handle, as a read would.
        QCOMPARE(value.toUInt(), m_control->Hwnd());
    }

    void aboutShowsTheBoxModally()
    {
        createControl();
        QString shown;
        // The handler takes the dialog's place: it records the dialog's object name instead of
        // running it and reports Accepted.
        dialogs::setModalHandler([&](QDialog &dialog) {
            shown = dialog.objectName();
            return int(QDialog::Accepted);
        });
        QVariantList none;
        QCOMPARE(m_control->invoke(com::DISPID_ABOUTBOX, com::InvokeKind::Method, none, nullptr, nullptr), com::S_OK);
        QCOMPARE(shown, QStringLiteral("frmAbout"));
        QVERIFY(m_site.changedProperties.isEmpty()); // About is no property
    }
};

QTEST_MAIN(TestQbProgress)
#include "tst_qbprogress.moc"
