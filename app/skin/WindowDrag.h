#pragma once
// Moving a frameless window by its background: the window system's own move,
// as if the (absent) title bar had been grabbed.

#include <QPoint>
#include <Qt>
#include <functional>

class QWidget;
class QWindow;

namespace windowdrag {

// A press with `button` at the screen position `pressedAt` on a free spot of
// `window`'s own surface. Only the left button starts a move. Where the window
// system offers no move of its own (no window manager runs), the window follows
// the pointer itself until the button goes up. move, when given, receives the
// move request instead of the window system (QWindow::startSystemMove()):
// tests see the moves there.
using MoveHandler = std::function<void(QWindow *)>;
void dragWindow(QWidget *window, Qt::MouseButton button, const QPoint &pressedAt, const MoveHandler &move = {});

} // namespace windowdrag
