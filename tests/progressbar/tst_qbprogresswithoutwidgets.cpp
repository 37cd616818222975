#include <QbProgress.h>

#include <QTest>

using namespace qb;

// The control in a process without a widget application, as a command-line
// tool that only registers or lists would be.
class TestQbProgressWithoutWidgets : public QObject {
    Q_OBJECT

private slots:
    void creationFailsInsteadOfAborting()
    {
        QTest::ignoreMessage(QtWarningMsg, "Error: Common Controls Library can not be initialized.");
        com::ObjectPtr object;
        com::ExcepInfo error;
        QCOMPARE(QbProgress::create(&object, &error), com::E_OBJECT_DEFINED);
        QVERIFY(!object);
        QCOMPARE(error.scode, com::E_OBJECT_DEFINED);
        QCOMPARE(QbProgress::liveObjects(), 0);
    }
};

QTEST_GUILESS_MAIN(TestQbProgressWithoutWidgets)
#include "tst_qbprogresswithoutwidgets.moc"
