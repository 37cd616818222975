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
//
// The keyboard reaches the cell too: Space held down is a press held down,
// Enter is a press and its release at once. A screen reader sees a radio
// button (one output choice of a group) or a check box (an option on its own)
// that is checked while the option is on.

#include <QPointer>
#include <QWidget>

#include <functional>

class PictureBox;

class OptionToggle : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    enum class Kind {
        Choice, // one of a group of which exactly one is on
        Switch, // on or off by itself
    };

    explicit OptionToggle(QWidget *parent = nullptr);

    // Adds a picture in front of those added before it.
    PictureBox *addPicture(const QString &name, const QPixmap &picture, bool visible);

    // The MouseDown and MouseUp handlers of a picture; a picture without
    // handlers takes presses and does nothing with them.
    void setHandlers(QWidget *picture, Handler mouseDown, Handler mouseUp);

    // What the cell is to assistive technology, and its yes picture, whose
    // visible flag is the option's value.
    void setKind(Kind kind, QWidget *yesPicture);
    Kind kind() const { return m_kind; }
    bool isOn() const;
    // The label whose text tells more of the option (the chosen folder of its
    // choice); assistive technology reads it as the cell's description.
    void setDetail(QWidget *detail) { m_detail = detail; }
    QWidget *detail() const { return m_detail; }

    // The pictures from front to back.
    QList<QWidget *> frontToBack() const;

    // The picture that takes a press now: the front-most visible one.
    QWidget *pictureAtFront() const;

    // A press and its release, as a click of the pointer gives them; nothing
    // while a button or Space holds the cell down.
    void click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Handlers {
        QWidget *picture = nullptr;
        Handler mouseDown;
        Handler mouseUp;
    };
    const Handlers *handlersOf(QWidget *picture) const;

    bool isHeld() const { return m_buttonsDown != Qt::NoButton || m_spaceDown; }
    // The cell goes down (the front picture's MouseDown) and comes up again
    // (the MouseUp of the picture that went down).
    void pressDown();
    void letUp();

    QList<Handlers> m_handlers;
    QPointer<QWidget> m_pressed;
    Qt::MouseButtons m_buttonsDown;
    bool m_spaceDown = false;
    Kind m_kind = Kind::Switch;
    QPointer<QWidget> m_yesPicture;
    QPointer<QWidget> m_detail;
};
