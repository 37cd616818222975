#include "SkinWidgets.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <utility>

SkinLabel::SkinLabel(QWidget *parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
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
    if (hasFocus()) {
        // The picture covers the whole face, so the focus shows as a thin
        // frame on it rather than as the style's usual inset.
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(1, 1, -1, -1);
        option.backgroundColor = Qt::black;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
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
