/*
 * Tests the about box through the dialogs modal-handler seam, which stands in for the modal run
 * and gets the dialog by reference. With a handler set, showModal only calls it. A test can then
 * read the laid-out labels, show the dialog itself, or close it from inside the handler and check
 * that it is hidden before showModal returns. cleanup clears the handler after every test, so the
 * last test runs the real exec() loop.
 */
#include <FrmAbout.h>

#include <Dialogs.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace qb;

class TestFrmAbout : public QObject {
    Q_OBJECT

private slots:
    // An empty handler brings back the real modal loop, which realModalLoopEndsOnDeactivation
    // depends on; a handler left over from an earlier test would answer for it.
    void cleanup() { dialogs::setModalHandler({}); }

    void showsTheLibrarysOwnVersion()
    {
        // The host's version must not leak into the box.
        QCoreApplication::setApplicationVersion("1.0.91");
        FrmAbout form;
        // The handler returns Accepted without showing anything, so showModal comes back at once
        // while the labels keep the text and layout it set up.
        dialogs::setModalHandler([](QDialog &) { return int(QDialog::Accepted); });
        form.showModal();
        // The version shown comes from the library, not from the application version set just
        // above.
        QCOMPARE(form.label(2)->text(), QStringLiteral("Ver. 0.9.1"));
        for (int i = 0; i < 5; ++i) // every line shows whole, whatever font stands in for Arial
            QVERIFY2(form.label(i)->width() >= form.label(i)->sizeHint().width(), qPrintable(form.label(i)->text()));
        QCOMPARE(form.label(0)->text(), QStringLiteral("Quorvane"));
        QCOMPARE(form.label(1)->text(), QStringLiteral("Progressbar ActiveX Control"));
        QVERIFY(form.label(3)->text().startsWith("E-mail: "));
        QVERIFY(form.label(4)->text().startsWith("Web: "));
        QVERIFY(form.label(0)->font().bold());
        QVERIFY(!form.label(2)->font().bold());
        QCOMPARE(form.windowTitle(), QStringLiteral("About the control"));
        // The client area has a fixed size, which isCentredOnTheScreenEachTime also relies on.
        QCOMPARE(form.size(), QSize(293, 114));
        QCOMPARE(form.findChild<QLabel *>("Image1")->pixmap().size(), QSize(64, 120));
    }

    // The whole window is centred, frame and all: centring the client area
    // would leave the box lower and further right by half its frame.
    void isCentredOnTheScreenEachTime()
    {
        // The expected position is worked out from the primary screen, so the box must centre
        // itself on that screen.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Two rounds, each with a new form, show that centring happens on every showModal and not
        // only the first.
        for (int i = 0; i < 2; ++i) {
            FrmAbout form;
            QRect frame;
            QSize client;
            dialogs::setModalHandler([&](QDialog &dialog) {
                dialog.show();
                // The geometry is recorded only once the window is exposed. Otherwise frame stays
                // an empty rect and the frame check below fails instead of comparing a position
                // the window system has not yet set.
                if (QTest::qWaitForWindowExposed(&dialog)) {
                    frame = dialog.frameGeometry();
                    client = dialog.size();
                }
                return int(QDialog::Accepted);
            });
            form.showModal();
            QCOMPARE(client, QSize(293, 114));
            QVERIFY2(frame.width() > client.width() && frame.height() > client.height(),
                     "the window system gives the box no frame: nothing would tell frame and client apart");
            // Integer halving of the leftover space: on a 1920x1080 screen at the origin, a
            // 301x145 frame must sit at ((1920-301)/2, (1080-145)/2) = (809, 467).
            QCOMPARE(frame.topLeft(), QPoint(screen.x() + (screen.width() - frame.width()) / 2,
                                             screen.y() + (screen.height() - frame.height()) / 2));
        }
    }

    void closeButtonAndDeactivationClose_data()
    {
        QTest::addColumn<bool>("byDeactivation");
        QTest::newRow("Close") << false;
        QTest::newRow("another window becomes active") << true;
    }

    void closeButtonAndDeactivationClose()
    {
        QFETCH(bool, byDeactivation);
        FrmAbout form;
        bool closedWhileShown = false;
        // The close happens inside the handler, while showModal is still running it, so the form
        // has to hide itself in response to the click or event, not after returning.
        dialogs::setModalHandler([&](QDialog &dialog) {
            dialog.show();
            if (byDeactivation) {
                // A synthetic WindowDeactivate is sent straight to the dialog, so the test does
                // not depend on the window manager moving focus.
                QEvent deactivate(QEvent::WindowDeactivate);
                QApplication::sendEvent(&dialog, &deactivate);
            } else {
                QTest::mouseClick(static_cast<FrmAbout &>(dialog).closeButton(), Qt::LeftButton);
            }
            closedWhileShown = !dialog.isVisible();
            // The dialog's own result is passed back, so showModal returns whatever the close set.
            return dialog.result();
        });
        form.showModal();
        QVERIFY(closedWhileShown);
    }

    void deactivationOfAHiddenFormDoesNothing()
    {
        FrmAbout form;
        QEvent deactivate(QEvent::WindowDeactivate);
        // The form was never shown, so deactivation must leave its result at 0 and keep it hidden.
        QApplication::sendEvent(&form, &deactivate);
        QCOMPARE(form.result(), 0);
        QVERIFY(!form.isVisible());
    }

    void realModalLoopEndsOnDeactivation()
    {
        // Without the seam: exec() runs its own loop until the box loses activation.
        FrmAbout form;
        // A zero-delay timer fires only once an event loop runs, which here is the loop exec()
        // starts inside showModal.
        QTimer::singleShot(0, &form, [&form] {
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(&form, &deactivate);
        });
        // Should the box stay open, end the loop so that the test fails instead of hanging.
        constexpr int StillOpen = 42;
        QTimer::singleShot(10000, &form, [&form] { form.done(StillOpen); });
        // Closing on deactivation ends the loop with Rejected, which cannot be mistaken for the
        // StillOpen code from the fallback timer.
        QCOMPARE(form.showModal(), int(QDialog::Rejected));
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(TestFrmAbout)
#include "tst_frmabout.moc"
