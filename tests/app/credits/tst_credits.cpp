// The credits window: its look and texts, opening the web page with the busy
// pointer, dragging by its background and hiding by its close picture.

#include "Credits.h"
#include "Dialogs.h"
#include "Skin.h"
#include "SkinWidgets.h"
#include "WindowDrag.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

class TestCredits : public QObject {
    Q_OBJECT

private slots:
    // Clears any URL handler a test installed, so later tests do not call a handler whose captures
    // are gone.
    void cleanup()
    {
        dialogs::setUrlHandler({});
    }

    void layout();
    void noIconOfItsOwnOrTheMainWindows();
    void addressOpensWithBusyPointer_data();
    void addressOpensWithBusyPointer();
    void doubleClickOpensTheAddressOnce();
    void dragging_data();
    void dragging();
    void closePictureHides();
};

void TestCredits::layout()
{
    QWidget main;
    credits window(&main);
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    // A Tool window gets no task-bar entry of its own.
    QCOMPARE(window.windowType(), Qt::Tool); // no task-bar entry
    QCOMPARE(window.size(), QSize(199, 109));
    QVERIFY(window.isHidden());
    QCOMPARE(window.Label1->text(), QString("Version 1.0.91"));
    QCOMPARE(window.Label1->geometry(), QRect(10, 34, 72, 14));
    QCOMPARE(window.Label2->geometry(), QRect(10, 50, 100, 14));
    QCOMPARE(window.Label3->geometry(), QRect(10, 67, 138, 14));
    QCOMPARE(window.Image1->geometry(), QRect(181, 91, 16, 15));
    QCOMPARE(window.Label3->text(), credits::WebAddress);
    QVERIFY(!window.Label2->text().isEmpty());
    // The address and the close picture share a pointer with its hot spot at (12, 1).
    QCOMPARE(window.Label3->cursor().hotSpot(), QPoint(12, 1));
    QCOMPARE(window.Image1->cursor().hotSpot(), QPoint(12, 1));
    // The address is drawn in a different text colour from the version line.
    QVERIFY(window.Label3->palette().color(QPalette::WindowText) != window.Label1->palette().color(QPalette::WindowText));
    // Every text fits its label.
    for (QLabel *label : {static_cast<QLabel *>(window.Label1), static_cast<QLabel *>(window.Label2),
                          static_cast<QLabel *>(window.Label3)})
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
}

// The owner has an icon, yet neither the widget nor its platform window may take it on.
void TestCredits::noIconOfItsOwnOrTheMainWindows()
{
    QWidget main;
    main.setWindowIcon(skin::windowIcon());
    credits window(&main);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.windowIcon().isNull());
    QVERIFY(window.windowHandle()->icon().isNull());
}

// Whether the URL handler reports success; the busy pointer must be shown and removed in both
// cases.
void TestCredits::addressOpensWithBusyPointer_data()
{
    QTest::addColumn<bool>("systemAccepts");
    QTest::newRow("opened") << true;
    QTest::newRow("no handler for it") << false;
}

void TestCredits::addressOpensWithBusyPointer()
{
    QFETCH(bool, systemAccepts);
    QWidget main;
    credits window(&main);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<QUrl> opened;
    bool busyMeanwhile = false;
    // The handler records each address and whether the wait pointer is in place at the moment it
    // is called.
    dialogs::setUrlHandler([&](const QUrl &url) {
        opened << url;
        busyMeanwhile = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        return systemAccepts;
    });

    QTest::mouseClick(window.Label3, Qt::LeftButton);

    QCOMPARE(opened.size(), 1);
    // The address shown is the address opened.
    QCOMPARE(opened.first(), QUrl(window.Label3->text()));
    QCOMPARE(opened.first().scheme(), QString("https"));
    QVERIFY(busyMeanwhile);
    // No override pointer is left behind, even when the handler reported failure.
    QVERIFY(!QApplication::overrideCursor());
}

void TestCredits::doubleClickOpensTheAddressOnce()
{
    QWidget main;
    credits window(&main);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int opened = 0;
    dialogs::setUrlHandler([&](const QUrl &) {
        ++opened;
        return true;
    });

    // Through the window, so that the platform makes the second press a double click.
    const QPoint onAddress = window.Label3->mapTo(&window, QPoint(5, 5));
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, onAddress);
    QCOMPARE(opened, 1);

    // A later single click is a click again.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onAddress, 1000);
    QCOMPARE(opened, 2);
}

void TestCredits::dragging_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("moves");
    // Only a left press on the bare background starts a drag: (12, 38) lies inside Label1 (10, 34,
    // 72 x 14) and (14, 70) inside Label3 (10, 67, 138 x 14).
    QTest::newRow("left on the background") << QPoint(150, 15) << Qt::LeftButton << 1;
    QTest::newRow("right on the background") << QPoint(150, 15) << Qt::RightButton << 0;
    QTest::newRow("left on the version") << QPoint(12, 38) << Qt::LeftButton << 0;
    QTest::newRow("left on the address") << QPoint(14, 70) << Qt::LeftButton << 0;
}

void TestCredits::dragging()
{
    QFETCH(QPoint, at);
    QFETCH(Qt::MouseButton, button);
    QWidget main;
    QList<QWindow *> moved; // the window of each move request
    // The credits window is given a callback for each move request; the test records the window
    // each request names.
    credits window(&main, [&moved](QWindow *handle) { moved << handle; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A handler that accepts, so a press on the address never reaches the desktop.
    dialogs::setUrlHandler([](const QUrl &) { return true; });

    QTest::mousePress(window.windowHandle(), button, {}, at);
    QTest::mouseRelease(window.windowHandle(), button, {}, at);
    QTEST(int(moved.size()), "moves");
    // Every move request must name the credits window's own platform window.
    QCOMPARE(moved.count(window.windowHandle()), moved.size());
}

void TestCredits::closePictureHides()
{
    QWidget main;
    // QPointer becomes null if the window is deleted, which lets the last check tell hiding apart
    // from destruction.
    QPointer<credits> window = new credits(&main);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // A right click on the close picture does nothing; only a left click hides the window.
    QTest::mouseClick(window->Image1, Qt::RightButton);
    QVERIFY(window->isVisible());
    QTest::mouseClick(window->Image1, Qt::LeftButton);
    QVERIFY(window && window->isHidden()); // hidden, not destroyed
}

QTEST_MAIN(TestCredits)
#include "tst_credits.moc"
