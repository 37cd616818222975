/*
 * Builds and runs the credits window: a fixed-size, frameless tool window painted with the skin's
 * credits background, with three skin labels and a close picture at fixed pixel places. Clicking
 * the address label opens the address with the system's handler under a busy pointer. The close
 * picture hides the window. A press on the background drags the window through
 * windowdrag::dragWindow with the move handler given at construction.
 */
#include "Credits.h"

#include "Dialogs.h"
#include "Skin.h"
#include "SkinLook.h"
#include "SkinWidgets.h"
#include "WindowDrag.h"

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

// Label3 shows this address, and Label3_Click opens it.
const QString credits::WebAddress = QStringLiteral("https://skalvo.example");
const QString credits::CreditsLine = QStringLiteral("© 2026 by Orvek");

namespace {

SkinLabel *addLabel(QWidget *window, const char *name, const QRect &place, const QString &text)
{
    auto *label = new SkinLabel(window);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setText(text);
    skinlook::applyLabelLook(*label);
    return label;
}

} // namespace

// As a tool window with the main window as parent, it belongs to that window rather than standing
// on its own.
credits::credits(QWidget *mainWindow, windowdrag::MoveHandler move)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint), m_move(std::move(move))
{
    setObjectName(QStringLiteral("credits"));
    setWindowTitle(QStringLiteral("Form2"));
    // No icon. A window without one of its own would show its main window's;
    // an empty icon set here stops that.
    setWindowIcon(QIcon());
    setFont(skinlook::dialogFont());
    setFixedSize(199, 109);

    // Created back to front.
    Image1 = new PictureBox(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The close picture sits at the bottom-right corner: 181 + 16 = 197 of the width 199, and 91 +
    // 15 = 106 of the height 109.
    Image1->setGeometry(181, 91, 16, 15);
    Image1->setPicture(skin::closePicture());
    Image1->setCursor(skin::handCursor());
    Label1 = addLabel(this, "Label1", QRect(10, 34, 72, 14), QStringLiteral("Version 1.0.91"));
    Label2 = addLabel(this, "Label2", QRect(10, 50, 100, 14), CreditsLine);
    Label3 = addLabel(this, "Label3", QRect(10, 67, 138, 14), WebAddress);
    // A copy of the label's palette is changed, so only Label3's text colour differs from the look
    // that addLabel applied.
    QPalette highlighted = Label3->palette();
    highlighted.setColor(QPalette::WindowText, skinlook::highlightColor());
    Label3->setPalette(highlighted);
    Label3->setCursor(skin::handCursor());

    connect(Label3, &SkinLabel::clicked, this, &credits::Label3_Click);
    connect(Image1, &SkinLabel::clicked, this, &credits::Image1_Click);
}

void credits::showCentred()
{
    // Centres on the whole geometry of the screen that shows the main window, or on the primary
    // screen when the window has no parent.
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    QRect place = rect();
    place.moveCenter(screen->geometry().center());
    move(place.topLeft());
    show();
}

void credits::URLGoTo(WId handle, const QString &address)
{
    Q_UNUSED(handle) // the system opens the address without an owner window here
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Whether the system found a handler is not looked at: the pointer
    // comes back either way.
    dialogs::openUrl(QUrl(address));
    // Override cursors stack, so each set needs exactly one restore, or the busy pointer would
    // stay.
    QApplication::restoreOverrideCursor();
}

void credits::Label3_Click()
{
    URLGoTo(winId(), WebAddress);
}

void credits::Image1_Click()
{
    hide();
}

void credits::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The background is painted first, and the child labels and the close picture draw over it.
    painter.drawPixmap(0, 0, skin::creditsBackground());
}

void credits::mousePressEvent(QMouseEvent *event)
{
    // A press on a label or on the close picture is left to that control, so clicking it never
    // starts a drag.
    if (childAt(event->position().toPoint()))
        return;
    windowdrag::dragWindow(this, event->button(), event->globalPosition().toPoint(), m_move);
}
