/*
 * Tests NativeBar, which stands a QProgressBar in for a native progress-bar window addressed by a
 * numeric handle and driven by PBM_* messages through send. Every creation, destruction and
 * message can be reported to a static observer as a BarCall. The tests collect these in m_calls to
 * check what a bar received and in what order. A second static switch makes create fail. init
 * installs the observer and cleanup removes both hooks, because they outlive each test.
 */
#include <NativeBar.h>

#include <QProgressBar>
#include <QTest>
#include <QWidget>

using namespace qb;

namespace {

// A visible child is the base style. Rows OR PBS_SMOOTH or PBS_VERTICAL onto it to choose the
// look.
constexpr quint32 Style = WS_CHILD | WS_VISIBLE;

// Packs a range the way PBM_SETRANGE expects it: high in the upper word, low in the lower. Passing
// low through quint16 keeps a negative value to 16 bits: range(-1, 100) is 0x0064 << 16 | 0xFFFF =
// 0x0064FFFF. Without that cast, -1 would widen to 0xFFFFFFFF and wipe the high word.
quint32 range(qint16 low, qint16 high)
{
    return (quint32(quint16(high)) << 16) | quint16(low);
}

} // namespace

class TestNativeBar : public QObject {
    Q_OBJECT

private:
    // This parent is never shown, so bars made in it are not hidden but also not visible;
    // barMadeInAVisibleWindowShowsAtOnce covers the shown case.
    QWidget m_parent;
    QList<BarCall> m_calls;

private slots:
    void init()
    {
        m_calls.clear();
        // The observer keeps a pointer to this test object, so cleanup must remove it.
        NativeBar::setObserver([this](const BarCall &call) { m_calls.append(call); });
    }

    void cleanup()
    {
        NativeBar::setObserver({});
        // Creation failure is a static switch; one test turning it on would otherwise break every
        // bar after it.
        NativeBar::setCreationFails(false);
    }

    void createsAVisibleChildAndTellsItsObserver()
    {
        auto bar = NativeBar::create(&m_parent, Style | PBS_SMOOTH, QRect(0, 0, 200, 8));
        QVERIFY(bar);
        QVERIFY(bar->handle() != 0);
        QCOMPARE(bar->widget()->parentWidget(), &m_parent);
        QVERIFY(!bar->widget()->isHidden());
        QVERIFY(!bar->widget()->isTextVisible());
        QCOMPARE(bar->widget()->geometry(), QRect(0, 0, 200, 8));
        QCOMPARE(m_calls.size(), 1);
        // A Create record carries the new handle, zero message fields, the style as given and the
        // geometry.
        QCOMPARE(m_calls.at(0), (BarCall{BarCall::Create, bar->handle(), 0, 0, 0, Style | PBS_SMOOTH, {0, 0, 200, 8}}));

        const quint32 handle = bar->handle();
        QPointer<QProgressBar> widget = bar->widget();
        // Dropping the owner deletes the widget and reports Destroy with the same handle.
        bar.reset();
        QVERIFY(!widget);
        QCOMPARE(m_calls.last().kind, BarCall::Destroy);
        QCOMPARE(m_calls.last().handle, handle);
    }

    void barMadeInAVisibleWindowShowsAtOnce()
    {
        QWidget window;
        window.show();
        auto bar = NativeBar::create(&window, Style, QRect(0, 0, 10, 10));
        QVERIFY(bar->widget()->isVisible());
    }

    void messagesPaintBeforeTheyReturn_data()
    {
        QTest::addColumn<quint32>("message");
        QTest::addColumn<quint32>("wParam");
        QTest::addColumn<quint32>("lParam");
        QTest::newRow("position") << PBM_SETPOS << 30u << 0u;
        QTest::newRow("range") << PBM_SETRANGE << 0u << range(0, 50);
        QTest::newRow("bar colour") << PBM_SETBARCOLOR << 0u << 0x000080FFu;
        QTest::newRow("background colour") << PBM_SETBKCOLOR << 0u << 0x00FFFFFFu;
    }

    void messagesPaintBeforeTheyReturn()
    {
        // A batch holds the thread: the bar has to paint inside the call,
        // not at the next turn of the event loop.
        QFETCH(quint32, message);
        QFETCH(quint32, wParam);
        QFETCH(quint32, lParam);
        QWidget window;
        window.resize(120, 20);
        auto bar = NativeBar::create(&window, Style, QRect(0, 0, 100, 10));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Counts paint events reaching the bar widget. Returning false lets every event go on to
        // the widget unchanged.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    ++paints;
                return false;
            }
        } counter;
        bar->widget()->installEventFilter(&counter);
        bar->send(message, wParam, lParam);
        // The count is read straight after send, with no event processing in between, so only a
        // synchronous repaint can make it nonzero.
        QVERIFY(counter.paints > 0);
    }

    void everyBarGetsANewHandle()
    {
        auto first = NativeBar::create(&m_parent, Style, {});
        const quint32 firstHandle = first->handle();
        first.reset();
        auto second = NativeBar::create(&m_parent, Style, {});
        // A destroyed bar's handle is not handed out again, and handles stay positive when read as
        // signed 32-bit values.
        QVERIFY(second->handle() != firstHandle);
        QVERIFY(qint32(second->handle()) > 0);
    }

    void positionIsClampedToTheRange_data()
    {
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<quint32>("position");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("shownValue");
        QTest::addColumn<int>("shownMaximum");

        QTest::newRow("inside") << 0 << 100 << 42u << 42 << 42 << 100;
        QTest::newRow("above") << 0 << 100 << 150u << 100 << 100 << 100;
        // wParam is read as a signed 32-bit value, so 0xFFFFFFFB is -5. Within 0..100 it is
        // clamped up to 0; within -1..100 it is clamped to -1.
        QTest::newRow("below, sign-extended") << 0 << 100 << 0xFFFFFFFBu << 0 << 0 << 100;
        QTest::newRow("negative range") << -1 << 100 << 0xFFFFFFFBu << -1 << -1 << 100;
        // When low is above high, the position is held at low (20 becomes 50). The widget instead
        // shows 0 of 1, an empty bar. The same happens for 0..0, since a QProgressBar with minimum
        // and maximum both 0 draws a busy indicator.
        QTest::newRow("low above high shows empty") << 50 << 10 << 20u << 50 << 0 << 1;
        QTest::newRow("empty range shows empty") << 0 << 0 << 0u << 0 << 0 << 1;
    }

    void positionIsClampedToTheRange()
    {
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(quint32, position);
        QFETCH(int, held);
        QFETCH(int, shownValue);
        QFETCH(int, shownMaximum);

        auto bar = NativeBar::create(&m_parent, Style, QRect(0, 0, 100, 10));
        bar->send(PBM_SETRANGE, 0, range(qint16(low), qint16(high)));
        bar->send(PBM_SETPOS, position, 0);
        // minimum and maximum keep the range exactly as sent, even when the widget is shown
        // something else.
        QCOMPARE(bar->minimum(), qint16(low));
        QCOMPARE(bar->maximum(), qint16(high));
        QCOMPARE(bar->position(), held);
        QCOMPARE(bar->widget()->value(), shownValue);
        QCOMPARE(bar->widget()->maximum(), shownMaximum);
    }

    void narrowingTheRangeClampsThePosition()
    {
        auto bar = NativeBar::create(&m_parent, Style, QRect(0, 0, 100, 10));
        // 80 sits inside the starting range 0..100; shrinking the range to 0..50 must pull both
        // the held position and the widget back to 50.
        bar->send(PBM_SETPOS, 80, 0);
        QCOMPARE(bar->send(PBM_SETRANGE, 0, range(0, 50)), qint32(range(0, 100))); // the previous range
        QCOMPARE(bar->position(), 50);
        QCOMPARE(bar->widget()->value(), 50);
    }

    void coloursAreApplied()
    {
        auto bar = NativeBar::create(&m_parent, Style | PBS_SMOOTH, QRect(0, 0, 100, 10));
        // Colours are 0x00BBGGRR: 0x000080FF is red FF, green 80, blue 00, that is #ff8000, and
        // 0x00FF0000 is pure blue, #0000ff.
        bar->send(PBM_SETBARCOLOR, 0, 0x000080FF);
        bar->send(PBM_SETBKCOLOR, 0, 0x00FF0000);
        QCOMPARE(bar->barColor(), 0x000080FFu);
        QCOMPARE(bar->backgroundColor(), 0x00FF0000u);
        const QString sheet = bar->widget()->styleSheet();
        QVERIFY2(sheet.contains("#ff8000"), qPrintable(sheet));
        QVERIFY2(sheet.contains("#0000ff"), qPrintable(sheet));
        QVERIFY2(sheet.contains("border: none"), qPrintable(sheet)); // the bar has no border of its own
    }

    void minusOneMeansTheDefaultColour()
    {
        // 0xFFFFFFFF and CLR_DEFAULT both fall back to the given colour. Any other value is
        // unpacked with red in the low byte: 0x00FF8000 becomes (0x00, 0x80, 0xFF).
        QCOMPARE(NativeBar::toColor(0xFFFFFFFF, Qt::green), QColor(Qt::green));
        QCOMPARE(NativeBar::toColor(CLR_DEFAULT, Qt::green), QColor(Qt::green));
        QCOMPARE(NativeBar::toColor(0x00FF8000, Qt::green), QColor(0x00, 0x80, 0xFF));
    }

    void segmentedAndSmoothLook()
    {
        auto segmented = NativeBar::create(&m_parent, Style, QRect(0, 0, 100, 12));
        // The segmented look is drawn as 8-pixel chunks with 2-pixel gaps. Smooth has no gaps, and
        // vertical turns the chunk's width and right gap into height and top gap.
        QVERIFY(segmented->widget()->styleSheet().contains("width: 8px; margin-right: 2px"));
        auto smooth = NativeBar::create(&m_parent, Style | PBS_SMOOTH, QRect(0, 0, 100, 12));
        QVERIFY(!smooth->widget()->styleSheet().contains("margin"));
        auto vertical = NativeBar::create(&m_parent, Style | PBS_VERTICAL, QRect(0, 0, 12, 100));
        QCOMPARE(vertical->widget()->orientation(), Qt::Vertical);
        QVERIFY(vertical->widget()->styleSheet().contains("height: 8px; margin-top: 2px"));
    }

    void unknownMessagesAreIgnored()
    {
        auto bar = NativeBar::create(&m_parent, Style, QRect(0, 0, 100, 10));
        // PBM_DELTAPOS is not handled: send returns 0 and the position stays where it was.
        QCOMPARE(bar->send(0x0403 /* PBM_DELTAPOS */, 10, 0), 0);
        QCOMPARE(bar->position(), 0);
    }

    void creationCanBeMadeToFail()
    {
        NativeBar::setCreationFails(true);
        // A failed create returns null and reports nothing to the observer.
        QVERIFY(!NativeBar::create(&m_parent, Style, {}));
        QVERIFY(m_calls.isEmpty());
    }
};

QTEST_MAIN(TestNativeBar)
#include "tst_nativebar.moc"
