#pragma once
// The user guide in a window of the program, so that help needs no web
// browser: a text browser showing the guide's HTML file. Links within the
// guide (its sections, other local pages) are followed in the window, with
// Back and Forward (Alt+Left, Alt+Right) as in a browser; links that lead out
// of it (web pages, mail) go to the desktop's handler through the dialogs
// seam. The window is not modal; Escape closes it.

#include <QTextBrowser>

class HelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // Shows file from its top and brings the window to the front. A missing
    // file is shown as a short message naming it.
    void showGuide(const QString &file);

    // Opens a link of the guide as a click on it does (assistive technology
    // presses links through this).
    void openLink(const QUrl &link) { followLink(link); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void followLink(const QUrl &link);
    void showPage(const QUrl &page);
    void placeBesideOwner();

    bool m_placed = false;
};
