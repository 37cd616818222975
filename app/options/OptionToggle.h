#pragma once
// One option of the options panel: a cell of three pictures lying exactly on
// top of each other (yes, no, pressed). The option is on exactly when its yes
// picture's own visible flag is set.
//
// The cell itself stays visible and takes every press on its place, then
// hands it to the front-most visible picture. The release goes to the picture
// that took the press, even when the pointer has left the cell or the press
// has hidden that picture: a hidden widget would lose the pointer, the cell
// never does.

#include <QPointer>
#include <QWidget>

#include <functional>

class PictureBox;

class OptionToggle : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    explicit OptionToggle(QWidget *parent = nullptr);

    // Adds a picture in front of those added before it.
    PictureBox *addPicture(const QString &name, const QPixmap &picture, bool visible);

    // The MouseDown and MouseUp handlers of a picture; a picture without
    // handlers takes presses and does nothing with them.
    void setHandlers(QWidget *picture, Handler mouseDown, Handler mouseUp);

    // The pictures from front to back.
    QList<QWidget *> frontToBack() const;

    // The picture that takes a press now: the front-most visible one.
    QWidget *pictureAtFront() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Handlers {
        QWidget *picture = nullptr;
        Handler mouseDown;
        Handler mouseUp;
    };
    const Handlers *handlersOf(QWidget *picture) const;

    QList<Handlers> m_handlers;
    QPointer<QWidget> m_pressed;
    Qt::MouseButtons m_buttonsDown;
};
