#pragma once
// Where the keyboard focus goes when the control that holds it can no longer
// take it: disabled or hidden by a press (the subfolder name box when another
// output is chosen, the folder chooser when its choice is left), or out of
// sight (the options panel folding away). Qt would hand it to the next
// control of the Tab order, which may be one the person never meant to reach
// (after the name box comes the delete button, and Enter there deletes at
// once). Here it goes to the control being pressed, when that can take it, or
// else to a fixed harmless control (the options button). Only Tab and
// Shift+Tab walk the Tab order.

#include <QObject>
#include <QPointer>

class QWidget;

class FocusHandOff : public QObject {
    Q_OBJECT
public:
    // window: the window whose controls are watched; fallback: where the focus
    // goes when no pressed control can take it; never: controls the focus is
    // never handed to (the person must move it there).
    FocusHandOff(QWidget *window, QWidget *fallback, QList<QWidget *> never);

    // The controls whose presses are watched.
    void watch(const QList<QWidget *> &controls);

    // Whether the control can take the focus now: enabled, shown, and within
    // the window's present height.
    bool canTakeFocus(const QWidget *control) const;
    // Whether the window's focus widget can no longer hold the focus.
    bool isStranded() const;
    // Hands the focus on: to the control being pressed, else to the fallback.
    void handOn();

    // The control a pointer button is down on, until its release has been handled.
    QWidget *pressed() const { return m_pressed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QWidget *m_fallback;
    QList<QWidget *> m_never;
    QPointer<QWidget> m_pressed;
};
