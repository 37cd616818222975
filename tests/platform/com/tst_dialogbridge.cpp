#include "com/DialogBridge.h"

#include <Dialogs.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

using namespace com;

namespace {

// A host that answers every dialog itself and keeps what it was asked.
class RecordingHost : public IHostDialogs {
public:
    struct Shown {
        QWidget *parent;
        QString title;
        QString text;
        MessageIcon icon;
    };
    QList<Shown> messages;
    QStringList modalTitles;
    int modalResult = 7;

    void showMessage(QWidget *parent, const QString &title, const QString &text, MessageIcon icon) override
    {
        messages.append({parent, title, text, icon});
    }
    int execModal(QDialog &dialog) override
    {
        modalTitles.append(dialog.windowTitle());
        return modalResult;
    }
};

} // namespace

// The two ends of the dialog seam across a component boundary, here in one
// module: what a component shows through its own seam reaches the host's.
class TestDialogBridge : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        routeDialogsTo(nullptr);
        dialogs::setMessageHandler({});
        dialogs::setModalHandler({});
    }

    void messagesReachTheHostWithTheirIcon_data()
    {
        QTest::addColumn<int>("icon");
        QTest::newRow("none") << int(dialogs::Icon::None);
        QTest::newRow("information") << int(dialogs::Icon::Information);
        QTest::newRow("warning") << int(dialogs::Icon::Warning);
        QTest::newRow("critical") << int(dialogs::Icon::Critical);
    }

    void messagesReachTheHostWithTheirIcon()
    {
        QFETCH(int, icon);
        RecordingHost host;
        routeDialogsTo(&host);
        QWidget parent;
        dialogs::showMessage({&parent, "Error", "ProgressBar could not be created", dialogs::Icon(icon)});
        QCOMPARE(host.messages.size(), 1);
        QCOMPARE(host.messages.at(0).parent, &parent);
        QCOMPARE(host.messages.at(0).title, QStringLiteral("Error"));
        QCOMPARE(host.messages.at(0).text, QStringLiteral("ProgressBar could not be created"));
        QCOMPARE(int(host.messages.at(0).icon), icon);
    }

    void modalDialogsReachTheHostWithItsAnswer()
    {
        RecordingHost host;
        routeDialogsTo(&host);
        QDialog box;
        box.setWindowTitle("About the control");
        QCOMPARE(dialogs::execModal(box), 7);
        QCOMPARE(host.modalTitles, QStringList{"About the control"});
        QVERIFY(!box.isVisible());
    }

    void theHostsSeamAnswersAsItsOwnHandlersDo()
    {
        QStringList shown;
        dialogs::setMessageHandler([&](const dialogs::Message &message) { shown.append(message.text); });
        dialogs::setModalHandler([](QDialog &) { return 3; });
        hostDialogs().showMessage(nullptr, "Skalvo", "text", MessageIcon::Warning);
        QDialog box;
        QCOMPARE(hostDialogs().execModal(box), 3);
        QCOMPARE(shown, QStringList{"text"});
    }

    // Routed to its own seam, a module would answer each dialog by calling
    // itself without end; it keeps answering as before instead.
    void routedToItsOwnSeamAModuleKeepsItsHandlers()
    {
        QStringList shown;
        dialogs::setMessageHandler([&](const dialogs::Message &message) { shown.append(message.text); });
        routeDialogsTo(&hostDialogs());
        dialogs::showMessage({nullptr, "Skalvo", "once", dialogs::Icon::None});
        QCOMPARE(shown, QStringList{"once"});
    }
};

QTEST_MAIN(TestDialogBridge)
#include "tst_dialogbridge.moc"
