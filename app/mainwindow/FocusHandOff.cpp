/*
 * Tracks which watched control a mouse button is down on, and when the window's focus widget can
 * no longer hold the focus, moves the focus to that control or else to the fallback. The event
 * filter sets the pressed control, isStranded detects lost focus, and handOn picks the target
 * through canTakeFocus.
 */
#include "FocusHandOff.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

FocusHandOff::FocusHandOff(QWidget *window, QWidget *fallback, QList<QWidget *> never)
    : QObject(window), m_window(window), m_fallback(fallback), m_never(std::move(never))
{
}

void FocusHandOff::watch(const QList<QWidget *> &controls)
{
    for (QWidget *control : controls)
        control->installEventFilter(this);
}

bool FocusHandOff::canTakeFocus(const QWidget *control) const
{
    if (!control || control->window() != m_window || !control->isEnabled() || !control->isVisibleTo(m_window))
        return false;
    // A control lying wholly below the window's current height (the window shrunk over it) fails
    // here.
    return m_window->rect().intersects(QRect(control->mapTo(m_window, QPoint(0, 0)), control->size()));
}

bool FocusHandOff::isStranded() const
{
    QWidget *focused = m_window->focusWidget();
    // The window itself holding the focus never counts as stranded.
    return focused && focused != m_window && !canTakeFocus(focused);
}

void FocusHandOff::handOn()
{
    QWidget *target = m_pressed;
    if (!target || m_never.contains(target) || !(target->focusPolicy() & Qt::TabFocus) || !canTakeFocus(target))
        target = m_fallback;
    target->setFocus(Qt::OtherFocusReason);
}

bool FocusHandOff::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_pressed = static_cast<QWidget *>(watched);
        break;
    case QEvent::MouseButtonRelease:
        // The release's own handlers (a button's click, a cell's choice) still
        // count it as pressed; it is over a turn of the event loop later.
        if (m_pressed == watched) {
            QMetaObject::invokeMethod(
                this,
                [this, control = QPointer<QObject>(watched)] {
                    // If another press came before this queued call runs, m_pressed already names
                    // that control and is kept.
                    if (m_pressed == control)
                        m_pressed = nullptr;
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    // Always false, so the watched control still gets every event.
    return false;
}
