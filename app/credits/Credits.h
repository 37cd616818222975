#pragma once
// The credits window: the version, a credits line and the address of the
// product's web page. Frameless, without a task-bar entry, dragged by its
// background, hidden (not destroyed) by its close picture.

#include <QWidget>

class PictureBox;
class SkinLabel;

class credits : public QWidget {
    Q_OBJECT
public:
    static const QString WebAddress;
    static const QString CreditsLine;

    explicit credits(QWidget *mainWindow);

    // Shows the window centred on the screen of its main window.
    void showCentred();

    // Opens address with the system's default handler, with the busy
    // pointer for all windows while the system takes it.
    void URLGoTo(WId handle, const QString &address);

    SkinLabel *Label3 = nullptr; // web address
    SkinLabel *Label2 = nullptr; // credits line
    SkinLabel *Label1 = nullptr; // version
    PictureBox *Image1 = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void Label3_Click();
    void Image1_Click();
};
