#include "BatchInputGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace conversion {
namespace {

bool isInput(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        // Closing a window from the desktop (not the program closing it) is input too:
        // the window would vanish while its batch goes on.
        return event.spontaneous();
    default:
        return false;
    }
}

// Whether the receiver is, or lies inside, a modal window opened during the batch
// (its message boxes).
bool belongsToModalWindow(QObject *receiver)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    if (auto *widget = qobject_cast<QWidget *>(receiver))
        return widget->window() == modal;
    if (auto *window = qobject_cast<QWindow *>(receiver))
        return window == modal->windowHandle();
    return false;
}

} // namespace

BatchInputGuard::BatchInputGuard()
    : m_focusAtStart(QApplication::focusWidget())
{
    QCoreApplication::instance()->installEventFilter(this);
}

BatchInputGuard::~BatchInputGuard()
{
    QCoreApplication::instance()->removeEventFilter(this);
    // Nothing the person did can have moved it: every key and click was dropped.
    if (m_focusAtStart && m_focusAtStart->isEnabled() && m_focusAtStart->isVisible()
        && m_focusAtStart->window()->focusWidget() != m_focusAtStart)
        m_focusAtStart->setFocus(Qt::OtherFocusReason);
}

bool BatchInputGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (!isInput(*event) || belongsToModalWindow(watched))
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && !m_stopRequested) {
            m_stopRequested = true;
            emit escapePressed();
        }
    }
    return true;
}

} // namespace conversion
