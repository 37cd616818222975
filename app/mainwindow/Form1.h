#pragma once
// The main window: a frameless, skinned window with the picture browser, the
// convert button and its progress display in the main area, and the fold-out
// options panel below it.

#include "ConversionView.h"
#include "LanguageINI.h"
#include "OptionsPanel.h"
#include "RunOptions.h"

#include <QWidget>

#include <functional>
#include <memory>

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

// Start-up cannot go on; what() names what failed.
class StartUpError : public std::runtime_error {
public:
    explicit StartUpError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

class Form1 : public QWidget, public PanelWindow {
    Q_OBJECT
public:
    // Throws StartUpError when the bar control cannot be created.
    explicit Form1(const BarFactory &barFactory = createProgressBar, QWidget *parent = nullptr);
    ~Form1() override;

    // PanelWindow: the height in twips, kept exactly as set; the pixel
    // height is the twips divided by 15.
    float heightTwips() const override { return m_heightTwips; }
    void setHeightTwips(float twips) override;
    void showWindow() override;

    // The progress display: the bar to AktDat out of AnzDat, the percent as text.
    QString ShowProgress(qint32 AktDat, qint32 AnzDat);

    // The options of the next run, as the options panel shows them. Setting
    // them shows them on the panel.
    const options::RunOptions &runOptions() const { return m_runOptions; }
    void setRunOptions(const options::RunOptions &options);

    // The language of the run and its message texts, which the batch and the
    // save button show.
    const LanguageTexts &languageTexts() const { return m_languageTexts; }
    void setLanguageTexts(const LanguageTexts &texts) { m_languageTexts = texts; }

    // The credits window, once the "Info" link has created it.
    credits *creditsWindow() const { return m_credits; }

    // Ends the program (the close picture). Tests replace the last step,
    // leaving the event loop, which they do not run.
    using ExitHandler = std::function<void()>;
    static void setExitHandler(ExitHandler handler);

    // Main area
    SkinLabel *info = nullptr;
    PictureBox *Image1 = nullptr;
    DirListBox *Dir1 = nullptr;
    FileListBox *File1 = nullptr;
    DriveListBox *Drive1 = nullptr;
    PictureButton *loeschen = nullptr, *Command4 = nullptr, *select_all = nullptr;
    SkinLabel *cur_work_on = nullptr;
    PictureButton *optionen = nullptr, *Command2 = nullptr, *umwandeln_button = nullptr;
    com::ObjectPtr progress02;
    SkinLabel *status_prozent = nullptr;

    // Options panel
    PictureBox *options_back = nullptr;
    SkinLabel *Optionen01 = nullptr;
    QLineEdit *neue_breite = nullptr;
    SkinLabel *breiten_einheit = nullptr;
    PictureBox *kleinere_yes = nullptr, *kleinere_no = nullptr, *kleinere_mousedown = nullptr;
    SkinLabel *bereits_kleinere = nullptr;
    PictureBox *gleicher_ordner_yes = nullptr, *gleicher_ordner_no = nullptr, *same_dir_mousedown = nullptr;
    SkinLabel *Optionen02 = nullptr;
    PictureBox *neuer_ordner_yes = nullptr, *neuer_ordner_no = nullptr, *new_dir_mousedown = nullptr;
    SkinLabel *Optionen03 = nullptr;
    QLineEdit *neuer_ordner = nullptr;
    SkinLabel *ordner_name = nullptr;
    PictureBox *cf_yes = nullptr, *cf_no = nullptr, *cf_mousedown = nullptr;
    SkinLabel *existing_folder = nullptr;
    QPushButton *custom_folder = nullptr;
    SkinLabel *cf_path = nullptr;
    PictureButton *settings = nullptr;

    // The window of the hosted bar, for layout and stacking.
    QWidget *progressWindow() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void createControls();
    void createToggleCells();
    template <class Control>
    Control *child(const char *name) const;
    void hostProgressBar(const BarFactory &barFactory);
    void applyLook();
    void setTabOrder();
    void connectHandlers();
    void connectOptionsPanel();
    void connectConversion();

    void info_Click();
    void Image1_Click();
    void settings_Click();
    void Command2_Click();

    float m_heightTwips = 0;
    int m_shownHeight = -1;
    HostedBar m_bar;
    options::RunOptions m_runOptions = options::RunOptions::asCreated();
    LanguageTexts m_languageTexts;
    OptionsView m_options;
    ConversionView m_conversion;
    credits *m_credits = nullptr;
};
