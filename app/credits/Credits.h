#pragma once
// The credits window: the version, a credits line and the address of the
// product's web page. Frameless, without a task-bar entry, dragged by its
// background, hidden (not destroyed) by its close picture.

#include "WindowDrag.h"

#include <QWidget>

class PictureBox;
class SkinLabel;

class credits : public QWidget {
    Q_OBJECT
public:
    static const QString WebAddress;
    static const QString CreditsLine;

    // move: as windowdrag::dragWindow takes it (empty: the window system's move).
    explicit credits(QWidget *mainWindow, windowdrag::MoveHandler move = {});

    // Shows the window centred on the screen of its main window.
    void showCentred();

    // Opens address with the system's default handler, with the busy
    // pointer for all windows while the system takes it.
    void URLGoTo(WId handle, const QString &address);

    // The controls keep their names from the window's control table, which are
    // also their object names; the comment gives each one's role.
    SkinLabel *Label3 = nullptr;  // the web page's address: opens the page
    SkinLabel *Label2 = nullptr;  // the credits line
    SkinLabel *Label1 = nullptr;  // the version
    PictureBox *Image1 = nullptr; // close picture: hides the window

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Handlers, named after control and event
    void Label3_Click(); // open the web page
    void Image1_Click(); // hide the window

    const windowdrag::MoveHandler m_move;
};
