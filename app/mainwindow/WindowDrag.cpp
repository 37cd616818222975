#include "WindowDrag.h"

#include <QWidget>
#include <QWindow>

namespace windowdrag {
namespace {

MoveHandler &moveHandler()
{
    static MoveHandler handler;
    return handler;
}

} // namespace

void dragWindow(QWidget *window, Qt::MouseButton button)
{
    if (button != Qt::LeftButton || !window)
        return;
    QWindow *handle = window->window()->windowHandle();
    if (!handle)
        return;
    if (moveHandler()) {
        moveHandler()(handle);
        return;
    }
    // The window system ends its own move when the button goes up, so the
    // implicit grab of the press must not hold the pointer meanwhile.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    handle->startSystemMove();
}

void setMoveHandler(MoveHandler handler) { moveHandler() = std::move(handler); }

} // namespace windowdrag
