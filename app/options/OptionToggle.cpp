#include "OptionToggle.h"

#include "SkinWidgets.h"

#include <QMouseEvent>

OptionToggle::OptionToggle(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

PictureBox *OptionToggle::addPicture(const QString &name, const QPixmap &picture, bool visible)
{
    auto *box = new PictureBox(this);
    box->setObjectName(name);
    box->setPicture(picture);
    box->setGeometry(rect());
    // The cell takes the pointer for all its pictures (see the class comment).
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setVisible(visible);
    box->raise();
    return box;
}

void OptionToggle::setHandlers(QWidget *picture, Handler mouseDown, Handler mouseUp)
{
    m_handlers.append({picture, std::move(mouseDown), std::move(mouseUp)});
}

QList<QWidget *> OptionToggle::frontToBack() const
{
    QList<QWidget *> pictures;
    const QObjectList &kids = children();
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
        if (auto *widget = qobject_cast<QWidget *>(*it))
            pictures.append(widget);
    }
    return pictures;
}

QWidget *OptionToggle::pictureAtFront() const
{
    for (QWidget *picture : frontToBack()) {
        if (!picture->isHidden())
            return picture;
    }
    return nullptr;
}

const OptionToggle::Handlers *OptionToggle::handlersOf(QWidget *picture) const
{
    for (const Handlers &handlers : m_handlers) {
        if (handlers.picture == picture)
            return &handlers;
    }
    return nullptr;
}

void OptionToggle::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (m_buttonsDown & event->button())
        return;
    const bool firstButton = m_buttonsDown == Qt::NoButton;
    m_buttonsDown |= event->button();
    // While one button holds the cell, further buttons belong to the same press.
    if (!firstButton)
        return;
    m_pressed = pictureAtFront();
    if (const Handlers *handlers = handlersOf(m_pressed); handlers && handlers->mouseDown)
        handlers->mouseDown();
}

void OptionToggle::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    m_buttonsDown &= ~event->button();
    if (m_buttonsDown != Qt::NoButton)
        return;
    QWidget *pressed = m_pressed;
    m_pressed = nullptr;
    if (const Handlers *handlers = handlersOf(pressed); handlers && handlers->mouseUp)
        handlers->mouseUp();
}

void OptionToggle::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void OptionToggle::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click has come as a press already.
    event->accept();
}
