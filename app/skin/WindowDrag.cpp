#include "WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace windowdrag {
namespace {

const char *const pointerMoveName = "windowdrag_pointer_move";

// Moves the top-level window with the pointer from a press on `pressed` until
// the button goes up. The press's implicit grab sends every move and the
// release to `pressed`, also when the pointer leaves the window.
class PointerMove : public QObject {
public:
    PointerMove(QWidget *pressed, const QPoint &pressedAt)
        : QObject(pressed), m_window(pressed->window()), m_grip(pressedAt - m_window->pos())
    {
        setObjectName(pointerMoveName);
        pressed->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *pressed, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove) {
            const auto *move = static_cast<QMouseEvent *>(event);
            m_window->move(move->globalPosition().toPoint() - m_grip);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            pressed->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget *m_window;
    QPoint m_grip;
};

void followPointer(QWidget *pressed, const QPoint &pressedAt)
{
    delete pressed->findChild<QObject *>(pointerMoveName, Qt::FindDirectChildrenOnly);
    new PointerMove(pressed, pressedAt);
}

} // namespace

void dragWindow(QWidget *window, Qt::MouseButton button, const QPoint &pressedAt, const MoveHandler &move)
{
    if (button != Qt::LeftButton || !window)
        return;
    QWindow *handle = window->window()->windowHandle();
    if (!handle)
        return;
    if (move) {
        move(handle);
        return;
    }
    // The window system ends its own move when the button goes up, so the
    // implicit grab of the press must not hold the pointer meanwhile.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (!handle->startSystemMove())
        followPointer(window, pressedAt);
}

} // namespace windowdrag
