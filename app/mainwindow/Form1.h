#pragma once
// The main window: a frameless, skinned window with the picture browser, the
// convert button and its progress display in the main area, and the fold-out
// options panel below it.

#include "ConversionView.h"
#include "LanguageINI.h"
#include "OptionsPanel.h"
#include "RunOptions.h"
#include "WindowDrag.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>

class FocusHandOff;
class FocusMark;
class HelpWindow;
class OptionToggle;
class PictureBox;
class PictureButton;
class QLabel;
class QLineEdit;
class QPushButton;
class SkinLabel;
class credits;
namespace com {
class ControlHost;
}

// The bar control as the window holds it: the object, and the host that
// keeps its window inside the form (none for a bar without window).
struct HostedBar {
    com::ObjectPtr control;
    std::shared_ptr<com::ControlHost> host;
    QString error; // why the bar could not be created; empty on success
};
using BarFactory = std::function<HostedBar(QWidget *form, const QRect &geometry)>;

// Creates "qbProgressBar.qbProgress" by name and loads it from the window's stored form.
HostedBar createProgressBar(QWidget *form, const QRect &geometry);

// What the window is made with besides its controls: the program's own by
// default; a test gives its own, to this one window (designated initializers:
// WindowParts{.exit = ...}).
struct WindowParts {
    BarFactory createBar = createProgressBar;
    // How the batch makes the imaging component (empty: by its programmatic identifier).
    batch::ComponentFactory createComponent{};
    // How many pictures the batch converts at once (default: the engine's).
    batch::Tuning tuning{};
    // The last step of the close picture (empty: leaves the application's event loop).
    std::function<void()> exit{};
    // Takes each move of a drag on the window or its credits window (empty: the window system's).
    windowdrag::MoveHandler move{};
};

// Start-up cannot go on; what() names what failed.
class StartUpError : public std::runtime_error {
public:
    explicit StartUpError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

class Form1 : public QWidget {
    Q_OBJECT
public:
    // Throws StartUpError when the bar control cannot be created.
    explicit Form1(const BarFactory &barFactory = createProgressBar, QWidget *parent = nullptr);
    explicit Form1(WindowParts parts, QWidget *parent = nullptr);
    ~Form1() override;

    // The height in twips, kept exactly as set; the pixel height is the
    // twips divided by 15.
    float heightTwips() const { return m_heightTwips; }
    void setHeightTwips(float twips);
    // The window's non-modal show, without owner.
    void showWindow();

    // The progress display: the bar to AktDat out of AnzDat, the percent as text.
    QString ShowProgress(qint32 AktDat, qint32 AnzDat);

    // The options of the next run, as the options panel shows them. Setting
    // them shows them on the panel.
    const batch::RunOptions &runOptions() const { return m_runOptions; }
    void setRunOptions(const batch::RunOptions &options);

    // The language of the run and its message texts, which the batch and the
    // save button show.
    const LanguageTexts &languageTexts() const { return m_languageTexts; }
    void setLanguageTexts(const LanguageTexts &texts) { m_languageTexts = texts; }

    // The credits window, once the "Info" link has created it.
    credits *creditsWindow() const { return m_credits; }
    // The user guide's window, once the help button has created it.
    HelpWindow *helpWindow() const { return m_help; }
    // The ring around the picture button or option cell that has the focus.
    FocusMark *focusMark() const { return m_focusMark; }

    // The controls keep the names of the control table, which are also their
    // object names; the comment gives each one's role.

    // Main area
    SkinLabel *info = nullptr;                 // the "Info" link: shows the credits window
    PictureBox *Image1 = nullptr;              // close picture: ends the program
    DirListBox *Dir1 = nullptr;                // folder list
    FileListBox *File1 = nullptr;              // picture list of the folder
    DriveListBox *Drive1 = nullptr;            // volume list
    PictureButton *loeschen = nullptr;         // delete the selected files
    PictureButton *Command4 = nullptr;         // refresh the file list
    PictureButton *select_all = nullptr;       // select every file
    SkinLabel *cur_work_on = nullptr;          // status: the picture in work, the outcome
    PictureButton *optionen = nullptr;         // open or close the options panel
    PictureButton *Command2 = nullptr;         // help: opens the user guide
    PictureButton *umwandeln_button = nullptr; // convert the selected pictures
    com::ObjectPtr progress02;                 // the hosted progress bar control
    SkinLabel *status_prozent = nullptr;       // progress in percent

    // Options panel; each option is a cell of three pictures: on, off, pressed
    PictureBox *options_back = nullptr;        // panel background
    SkinLabel *Optionen01 = nullptr;           // caption of the width
    QLineEdit *neue_breite = nullptr;          // new picture width in pixels
    SkinLabel *breiten_einheit = nullptr;      // "px"
    PictureBox *kleinere_yes = nullptr;        // skip smaller pictures: on
    PictureBox *kleinere_no = nullptr;         // skip smaller pictures: off
    PictureBox *kleinere_mousedown = nullptr;  // skip smaller pictures: pressed
    OptionToggle *kleinere_toggle = nullptr;   // skip smaller pictures: the cell of the three
    SkinLabel *bereits_kleinere = nullptr;     // caption of skip smaller pictures
    PictureBox *gleicher_ordner_yes = nullptr; // output beside the originals: on
    PictureBox *gleicher_ordner_no = nullptr;  // output beside the originals: off
    PictureBox *same_dir_mousedown = nullptr;  // output beside the originals: pressed
    OptionToggle *gleicher_ordner_toggle = nullptr; // output beside the originals: the cell
    SkinLabel *Optionen02 = nullptr;           // caption of output beside the originals
    PictureBox *neuer_ordner_yes = nullptr;    // output into a new subfolder: on
    PictureBox *neuer_ordner_no = nullptr;     // output into a new subfolder: off
    PictureBox *new_dir_mousedown = nullptr;   // output into a new subfolder: pressed
    OptionToggle *neuer_ordner_toggle = nullptr; // output into a new subfolder: the cell
    SkinLabel *Optionen03 = nullptr;           // caption of output into a new subfolder
    QLineEdit *neuer_ordner = nullptr;         // name of the new subfolder
    SkinLabel *ordner_name = nullptr;          // "(folder name)" beside it
    PictureBox *cf_yes = nullptr;              // output into a chosen folder: on
    PictureBox *cf_no = nullptr;               // output into a chosen folder: off
    PictureBox *cf_mousedown = nullptr;        // output into a chosen folder: pressed
    OptionToggle *cf_toggle = nullptr;         // output into a chosen folder: the cell
    SkinLabel *existing_folder = nullptr;      // caption of output into a chosen folder
    QPushButton *custom_folder = nullptr;      // opens the folder chooser
    SkinLabel *cf_path = nullptr;              // the chosen folder
    PictureButton *settings = nullptr;         // save the settings

    // The window of the hosted bar, for layout and stacking.
    QWidget *progressWindow() const;
    // Whether the options panel is (partly) in sight: the window is taller
    // than with the panel folded.
    bool optionsOpen() const { return m_heightTwips > options::CollapsedTwips; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    // Tab and Shift+Tab pass by the controls of a covered options panel. Qt
    // also comes here when it takes the focus from a control being disabled
    // or hidden; then the focus is handed on (FocusHandOff), not walked on.
    bool focusNextPrevChild(bool next) override;

private:
    void createControls();
    void createToggleCells();
    template <class Control>
    Control *child(const char *name) const;
    void hostProgressBar(const BarFactory &barFactory);
    void applyLook();
    void setTabOrder();
    void setUpKeyboard();
    void connectHandlers();
    void connectOptionsPanel();
    void connectConversion();
    std::function<void()> unlessBatchRuns(void (Form1::*handler)());

    // Handlers, named after control and event
    void info_Click();     // show the credits window
    void Image1_Click();   // end the program
    void settings_Click(); // save the settings
    void Command2_Click(); // open the user guide
    void optionen_Click(); // fold the options panel out or in

    float m_heightTwips = 0;
    int m_shownHeight = -1;
    HostedBar m_bar;
    std::function<void()> m_exit;        // empty: leave the event loop
    windowdrag::MoveHandler m_move;      // empty: the window system's move
    batch::RunOptions m_runOptions = batch::RunOptions::asCreated();
    LanguageTexts m_languageTexts;
    OptionsView m_options;
    ConversionView m_conversion;
    credits *m_credits = nullptr;
    HelpWindow *m_help = nullptr;
    FocusMark *m_focusMark = nullptr;
    FocusHandOff *m_handOff = nullptr;
};
