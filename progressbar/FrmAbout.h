#pragma once
// The about box of the control library: the maker, the library's own
// version, two contact lines and the logo. Modal, centred on the screen,
// closed by Close or as soon as it stops being the active window.

#include <QDialog>
#include <QMargins>

class QLabel;
class QPushButton;

namespace qb {

class FrmAbout : public QDialog {
public:
    explicit FrmAbout(QWidget *parent = nullptr);

    // Form_Load and the modal showing; returns when the form has been closed.
    int showModal();

    // "Ver. " and the library's major, minor and revision numbers.
    static QString versionLine();

    QLabel *label(int index) const { return m_labels[index]; }
    QPushButton *closeButton() const { return m_close; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void centreOnScreen();

    QLabel *m_labels[5] = {};
    QPushButton *m_close = nullptr;
    QMargins m_centredFrame; // the frame the box was last centred with
};

} // namespace qb
