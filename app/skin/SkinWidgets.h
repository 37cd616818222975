#pragma once
// The small widgets a skinned window is made of: labels and pictures that
// take their own mouse events (so a press on them never reaches the window
// behind), and buttons that show a picture instead of a face.

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QValidator>

// A label with a transparent background. It takes every press, so only a
// press on a free spot of the window's background moves the window; a left
// press and release on it is a click, and a double click is one click.
class SkinLabel : public QLabel {
    Q_OBJECT
public:
    explicit SkinLabel(QWidget *parent = nullptr);

    // What the label is to assistive technology (SkinAccessibility.h): a
    // text, a button that its click presses, or a line whose text changes
    // tell how the work goes.
    enum class Presence { Text, Button, StatusLine, Field };
    void setPresence(Presence presence);
    Presence presence() const { return m_presence; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_doubleClicked = false;
    Presence m_presence = Presence::Text;
};

// A picture control: draws its picture unscaled at its top-left corner,
// transparent parts show what lies behind.
class PictureBox : public SkinLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);
    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

// A button without caption whose face is its normal picture, centred on
// black, and its second picture while it is held down. Space and Enter press
// it from the keyboard; the window shows its focus with a FocusMark.
class PictureButton : public QPushButton {
    Q_OBJECT
public:
    explicit PictureButton(QWidget *parent = nullptr);
    void setPictures(const QPixmap &normal, const QPixmap &second);
    QPixmap normalPicture() const { return m_normal; }
    QPixmap secondPicture() const { return m_second; }
    // The picture the face shows in the button's present state.
    QPixmap shownPicture() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPixmap m_normal;
    QPixmap m_second;
};

// A ring around whichever of the marked widgets has the keyboard focus, drawn
// just outside it in a strong colour, so that the focus shows clearly on
// small pictures and on picture buttons whose pictures cover their faces. It
// lies in front of the window's other controls and lets the pointer through;
// it hides while no marked widget has the focus (also while the window is
// inactive).
class FocusMark : public QWidget {
    Q_OBJECT
public:
    // The gap between the widget and the ring, and the ring's width, in pixels.
    static constexpr int Gap = 1;
    static constexpr int Width = 2;

    explicit FocusMark(QWidget *window);
    void setMarked(const QList<QWidget *> &widgets);
    // The widget the ring is around; nullptr while hidden.
    QWidget *target() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow(QWidget *focused);

    QList<QWidget *> m_marked;
    QPointer<QWidget> m_target;
};

// The same ring as FocusMark's, drawn inside a list's own frame while the
// list has the focus: the lists fill their place to the edge, and their own
// sign of focus (a dotted line around the current entry, or none at all) is
// hard to see on their grey. It lies in front of the list's contents, lets
// the pointer through and follows the list's size; it goes with the list.
class FocusFrame : public QWidget {
    Q_OBJECT
public:
    explicit FocusFrame(QWidget *list);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// Keeps a text box to one line, as single-line fields of desktop programs do:
// of a pasted or dropped text with line breaks only the part up to the first
// break is taken; the text around the insertion stays.
class SingleLineValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};
