#include "HelpWindow.h"

#include "Dialogs.h"
#include "GuideAccessibility.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>

namespace {

// The window's first size, in pixels: a column of text that reads easily.
constexpr QSize GuideSize(620, 560);

QString fallbackTitle()
{
    return QStringLiteral("Skalvo – Help");
}

// Whether a link, made absolute, is followed in the window: a local HTML page
// or a place in one.
bool opensInside(const QUrl &link)
{
    if (!link.isLocalFile())
        return false;
    const QString suffix = QFileInfo(link.toLocalFile()).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

} // namespace

HelpWindow::HelpWindow(QWidget *parent)
    : QTextBrowser(parent)
{
    guideaccess::install();
    setWindowFlag(Qt::Window);
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(fallbackTitle());
    resize(GuideSize);
    // Every link comes to followLink, which decides where it opens.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    connect(this, &QTextBrowser::sourceChanged, this, [this] {
        setWindowTitle(documentTitle().isEmpty() ? fallbackTitle() : documentTitle());
    });
}

void HelpWindow::showGuide(const QString &file)
{
    showPage(QUrl::fromLocalFile(file));
    if (!isVisible() && !m_placed)
        placeBesideOwner();
    show();
    raise();
    activateWindow();
}

void HelpWindow::placeBesideOwner()
{
    // First shown: to the right of the window it helps with, so that both can
    // be seen; where that does not fit, centred on the screen.
    m_placed = true;
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    if (owner) {
        const QRect beside = owner->frameGeometry();
        const QRect right(QPoint(beside.right() + 1, qMax(available.top(), beside.top())), size());
        if (available.contains(right)) {
            move(right.topLeft());
            return;
        }
    }
    QRect centred(QPoint(0, 0), size());
    centred.moveCenter(available.center());
    move(centred.topLeft());
}

void HelpWindow::followLink(const QUrl &link)
{
    const QUrl target = source().resolved(link);
    if (opensInside(target))
        showPage(target);
    else
        dialogs::openUrl(target);
}

void HelpWindow::showPage(const QUrl &page)
{
    if (QFileInfo(page.toLocalFile()).isFile()) {
        setSource(page);
        return;
    }
    setHtml(QStringLiteral("<p>The guide \"%1\" could not be found.</p>").arg(page.toLocalFile().toHtmlEscaped()));
    setWindowTitle(fallbackTitle());
}

void HelpWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Close)) {
        event->accept();
        close();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}
