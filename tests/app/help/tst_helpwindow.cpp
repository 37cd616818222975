// The guide's window: it shows a guide file with its title, follows the
// guide's own links inside (reached by the keyboard as a user reaches them)
// and hands every other link to the desktop through the dialogs seam.

#include "Dialogs.h"
#include "TestFiles.h"
#include "HelpWindow.h"

#include <QAccessible>
#include <QFile>
#include <QScreen>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {


// A guide of two pages; the first has one link of each kind, in this order,
// and a section far enough down to need scrolling.
struct GuideFixture {
    QTemporaryDir dir;
    QList<QUrl> opened; // what went to the desktop
    QString guide() const { return dir.filePath("help.html"); }
    QString second() const { return dir.filePath("more.html"); }

    GuideFixture()
    {
        QByteArray filler;
        for (int i = 0; i < 200; ++i)
            filler += "<p>line " + QByteArray::number(i) + "</p>\n";
        QVERIFY(writeFile(guide(), "<html><head><title>The guide</title></head><body>\n"
                           "<p><a href=\"#end\">to the end</a> <a href=\"more.html\">more</a>"
                           " <a href=\"https://example.org/news\">web</a> <a href=\"mailto:help@example.org\">mail</a>"
                           " <a href=\"sheet.pdf\">sheet</a></p>\n"
                               + filler + "<h2 id=\"end\">The end</h2></body></html>\n"));
        QVERIFY(writeFile(second(), "<html><head><title>More</title></head><body><p>second page</p></body></html>\n"));
        dialogs::setUrlHandler([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }
    ~GuideFixture() { dialogs::setUrlHandler({}); }
};

// Tab moves from link to link in the text, Enter follows the link.
void followLink(HelpWindow &window, int number)
{
    for (int i = 0; i < number; ++i)
        QTest::keyClick(&window, Qt::Key_Tab);
    QTest::keyClick(&window, Qt::Key_Return);
}

bool showActive(HelpWindow &window, const QString &guide)
{
    window.showGuide(guide);
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

class TestHelpWindow : public QObject {
    Q_OBJECT

private slots:
    void showsTheGuideAsAWindowOfItsOwn();
    void linksOpenInsideOrOnTheDesktop_data();
    void linksOpenInsideOrOnTheDesktop();
    void readAsADocumentWithLinks();
    void linksPressedByAssistiveTechnology_data() { linksOpenInsideOrOnTheDesktop_data(); }
    void linksPressedByAssistiveTechnology();
    void backReturnsFromAFollowedLink();
    void showingAgainStartsAtTheTop();
    void missingGuideIsNamed();
    void escapeCloses();
    void firstShownBesideItsOwner_data();
    void firstShownBesideItsOwner();
};

void TestHelpWindow::showsTheGuideAsAWindowOfItsOwn()
{
    GuideFixture f;
    QWidget owner;
    HelpWindow window(&owner);
    window.showGuide(f.guide());

    QVERIFY(window.isVisible());
    QVERIFY(window.isWindow());
    QCOMPARE(window.windowModality(), Qt::NonModal);
    QCOMPARE(window.source(), QUrl::fromLocalFile(f.guide()));
    QCOMPARE(window.windowTitle(), QString("The guide"));
    QVERIFY(window.toPlainText().contains("The end"));
    QVERIFY(f.opened.isEmpty());
}

void TestHelpWindow::linksOpenInsideOrOnTheDesktop_data()
{
    QTest::addColumn<int>("link");
    QTest::addColumn<QString>("shown");  // the page shown afterwards, relative to the guide's folder
    QTest::addColumn<QString>("opened"); // what went to the desktop; relative: a file in the guide's folder

    QTest::newRow("a section of the guide") << 1 << "help.html#end" << "";
    QTest::newRow("another page of the guide") << 2 << "more.html" << "";
    QTest::newRow("a web page") << 3 << "help.html" << "https://example.org/news";
    QTest::newRow("mail") << 4 << "help.html" << "mailto:help@example.org";
    QTest::newRow("a local file that is no page") << 5 << "help.html" << "sheet.pdf";
}

void TestHelpWindow::linksOpenInsideOrOnTheDesktop()
{
    QFETCH(int, link);
    QFETCH(QString, shown);
    QFETCH(QString, opened);
    GuideFixture f;
    HelpWindow window;
    QVERIFY(showActive(window, f.guide()));

    followLink(window, link);

    QCOMPARE(window.source(), QUrl::fromLocalFile(f.dir.path() + '/').resolved(QUrl(shown)));
    QList<QUrl> expected;
    if (!opened.isEmpty())
        expected << QUrl::fromLocalFile(f.dir.path() + '/').resolved(QUrl(opened));
    QCOMPARE(f.opened, expected);
    if (shown.endsWith("#end"))
        QVERIFY(window.verticalScrollBar()->value() > 0);
}

// What a screen reader finds: a frame named by the guide's title, the page a
// document with the guide's text, its links as links in reading order.
void TestHelpWindow::readAsADocumentWithLinks()
{
    GuideFixture f;
    HelpWindow window;
    window.showGuide(f.guide());
    QAccessibleInterface *frame = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(frame);
    QCOMPARE(frame->role(), QAccessible::Window);
    QCOMPARE(frame->text(QAccessible::Name), QString("The guide"));
    QAccessibleInterface *page = QAccessible::queryAccessibleInterface(window.viewport());
    QVERIFY(page);
    QCOMPARE(page->parent()->object(), &window);
    QCOMPARE(page->role(), QAccessible::Document);
    QVERIFY(page->state().readOnly);
    QAccessibleTextInterface *text = page->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), window.toPlainText());

    QStringList names;
    QStringList targets;
    QCOMPARE(page->childCount(), 5);
    for (int i = 0; i < page->childCount(); ++i) {
        QAccessibleInterface *link = page->child(i);
        QVERIFY(link);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->parent(), page);
        QCOMPARE(page->indexOfChild(link), i);
        QVERIFY(link->actionInterface());
        QVERIFY(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QVERIFY(link->rect().isValid());
        names << link->text(QAccessible::Name);
        targets << link->text(QAccessible::Value);
    }
    QCOMPARE(names, QStringList({"to the end", "more", "web", "mail", "sheet"}));
    QCOMPARE(targets, QStringList({"#end", "more.html", "https://example.org/news", "mailto:help@example.org", "sheet.pdf"}));

    // Another page: the links told before are gone, the new page's are told.
    window.openLink(QUrl("more.html"));
    QCOMPARE(page->childCount(), 0);
    QVERIFY(text->text(0, text->characterCount()).contains("second page"));
}

// Pressed by its action, a link goes where a click on it goes.
void TestHelpWindow::linksPressedByAssistiveTechnology()
{
    QFETCH(int, link);
    QFETCH(QString, shown);
    QFETCH(QString, opened);
    GuideFixture f;
    HelpWindow window;
    window.showGuide(f.guide());

    QAccessibleInterface *page = QAccessible::queryAccessibleInterface(window.viewport());
    QVERIFY(page && page->child(link - 1));
    page->child(link - 1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    QCOMPARE(window.source(), QUrl::fromLocalFile(f.dir.path() + '/').resolved(QUrl(shown)));
    QList<QUrl> expected;
    if (!opened.isEmpty())
        expected << QUrl::fromLocalFile(f.dir.path() + '/').resolved(QUrl(opened));
    QCOMPARE(f.opened, expected);
}

void TestHelpWindow::backReturnsFromAFollowedLink()
{
    GuideFixture f;
    HelpWindow window;
    QVERIFY(showActive(window, f.guide()));
    followLink(window, 2);
    QCOMPARE(window.source(), QUrl::fromLocalFile(f.second()));
    QCOMPARE(window.windowTitle(), QString("More"));

    QTest::keyClick(&window, Qt::Key_Left, Qt::AltModifier);

    QCOMPARE(window.source(), QUrl::fromLocalFile(f.guide()));
    QCOMPARE(window.windowTitle(), QString("The guide"));
}

void TestHelpWindow::showingAgainStartsAtTheTop()
{
    GuideFixture f;
    HelpWindow window;
    QVERIFY(showActive(window, f.guide()));
    followLink(window, 1);
    QVERIFY(window.verticalScrollBar()->value() > 0);
    window.hide();

    window.showGuide(f.guide());

    QVERIFY(window.isVisible());
    QCOMPARE(window.source(), QUrl::fromLocalFile(f.guide()));
    QCOMPARE(window.verticalScrollBar()->value(), 0);
}

void TestHelpWindow::missingGuideIsNamed()
{
    GuideFixture f;
    HelpWindow window;
    const QString missing = f.dir.filePath("lang/Klingon/help.html");

    window.showGuide(missing);

    QVERIFY(window.isVisible());
    QVERIFY2(window.toPlainText().contains(missing), qPrintable(window.toPlainText()));
    QVERIFY(!window.windowTitle().isEmpty());
    QVERIFY(f.opened.isEmpty());
}

void TestHelpWindow::escapeCloses()
{
    GuideFixture f;
    HelpWindow window;
    QVERIFY(showActive(window, f.guide()));
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

void TestHelpWindow::firstShownBesideItsOwner_data()
{
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QString>("where");
    QTest::newRow("room on the right") << QRect(10, 20, 100, 80) << "right";
    QTest::newRow("no room on the right") << QRect(0, 0, 0, 80) << "centred";
}

void TestHelpWindow::firstShownBesideItsOwner()
{
    QFETCH(QRect, owner);
    QFETCH(QString, where);
    GuideFixture f;
    QWidget window;
    const QRect screen = window.screen()->availableGeometry();
    HelpWindow help(&window);
    // "centred": the owner leaves no room on its right.
    if (where == "centred")
        owner = QRect(screen.left() + 40, screen.top(), screen.width() - 80, 80);
    window.setGeometry(owner);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect frame = window.frameGeometry();

    help.showGuide(f.guide());

    // The window's own frame is not known before it is first shown: its place is judged by its inside.
    const QRect place = help.geometry();
    if (where == "right")
        QVERIFY(place.left() > frame.right() && place.right() <= screen.right());
    else
        QVERIFY((place.center() - screen.center()).manhattanLength() <= 10);
    if (where != "centred")
        QVERIFY(qAbs(place.top() - qMax(screen.top(), frame.top())) <= 10);
    // Moved by the user, it stays where it was put.
    help.hide();
    help.move(5, 5);
    help.showGuide(f.guide());
    QCOMPARE(help.pos(), QPoint(5, 5));
}

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
