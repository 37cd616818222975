#include "SkinWidgets.h"

#include "SkinAccessibility.h"
#include "SkinLook.h"

#include <algorithm>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

SkinLabel::SkinLabel(QWidget *parent)
    : QLabel(parent)
{
    skinaccess::install();
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
}

void SkinLabel::setPresence(Presence presence)
{
    if (presence == m_presence)
        return;
    m_presence = presence;
    // An interface made for the label before (Qt makes one for the events
    // of setting its text) was made for the old presence: it goes, and the
    // next query makes one for the new.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(this))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void SkinLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void SkinLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click completes the first click; a link
    // double-clicked out of habit opens its page once, not twice.
    event->accept();
    m_doubleClicked = true;
}

void SkinLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool endsDoubleClick = std::exchange(m_doubleClicked, false);
    if (event->button() == Qt::LeftButton && !endsDoubleClick && rect().contains(event->position().toPoint()))
        emit clicked();
}

PictureBox::PictureBox(QWidget *parent)
    : SkinLabel(parent)
{
}

void PictureBox::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

PictureButton::PictureButton(QWidget *parent)
    : QPushButton(parent)
{
    // Reached by the keyboard; a click leaves the focus where it was, so a
    // width being typed keeps its focus when the convert button is pressed.
    setFocusPolicy(Qt::TabFocus);
}

void PictureButton::setPictures(const QPixmap &normal, const QPixmap &second)
{
    m_normal = normal;
    m_second = second;
    update();
}

QPixmap PictureButton::shownPicture() const
{
    return isDown() ? m_second : m_normal;
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QPixmap picture = shownPicture();
    if (!picture.isNull()) {
        const QSize size = picture.deviceIndependentSize().toSize();
        const QPoint topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
        painter.drawPixmap(topLeft, picture);
    }
}

void PictureButton::keyPressEvent(QKeyEvent *event)
{
    // Enter presses the button as Space does, as on desktop dialogs.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

FocusMark::FocusMark(QWidget *window)
    : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
}

void FocusMark::setMarked(const QList<QWidget *> &widgets)
{
    m_marked = widgets;
    follow(QApplication::focusWidget());
}

QWidget *FocusMark::target() const
{
    return m_target;
}

void FocusMark::follow(QWidget *focused)
{
    m_target = m_marked.contains(focused) ? focused : nullptr;
    if (!m_target) {
        hide();
        return;
    }
    const int margin = Gap + Width;
    setGeometry(QRect(m_target->mapTo(parentWidget(), QPoint(0, 0)), m_target->size())
                    .adjusted(-margin, -margin, margin, margin));
    raise();
    show();
}

void FocusMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPen pen(skinlook::highlightColor(), Width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawRect(QRectF(rect()).adjusted(Width / 2.0, Width / 2.0, -Width / 2.0, -Width / 2.0));
}

FocusFrame::FocusFrame(QWidget *list)
    : QWidget(list)
{
    setObjectName(QStringLiteral("focusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(list->rect());
    setVisible(list->hasFocus());
    list->installEventFilter(this);
}

bool FocusFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parent())
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        // In front of the viewport and scroll bars, which the list may make after the ring.
        raise();
        show();
        break;
    case QEvent::FocusOut:
        hide();
        break;
    case QEvent::Resize:
        setGeometry(parentWidget()->rect());
        break;
    default:
        break;
    }
    return false;
}

void FocusFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPen pen(skinlook::highlightColor(), FocusMark::Width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    const qreal half = FocusMark::Width / 2.0;
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

QValidator::State SingleLineValidator::validate(QString &input, int &pos) const
{
    const auto isBreak = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    const qsizetype firstBreak = std::find_if(input.cbegin(), input.cend(), isBreak) - input.cbegin();
    if (firstBreak == input.size())
        return Acceptable;
    // The text box held no break before, so every break came with the text
    // just inserted, which ends at the cursor: its rest after the first break
    // goes. A cursor before the break (text set as a whole) cuts to the end.
    const qsizetype cutEnd = pos > firstBreak ? pos : input.size();
    input.remove(firstBreak, cutEnd - firstBreak);
    pos = int(firstBreak);
    // A break may remain after the cursor only when the text was set whole.
    for (qsizetype i = firstBreak; i < input.size(); ++i) {
        if (isBreak(input.at(i))) {
            input.truncate(i);
            break;
        }
    }
    return Acceptable;
}
