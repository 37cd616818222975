/*
 * Drives the options panel from the RunOptions held by the view: each mouse-down presses a toggle
 * on those options, each mouse-up chooses an output or sets skipping, and every change is followed
 * by showOptions, which redraws all pictures and controls from the options alone. optionen_Click
 * clears the bar and the status and hands back the heights that fold the panel open or shut, and
 * custom_folder_Click stores the folder picked in the browser. Every handler dereferences
 * view.options, so it must be set first.
 */
#include "OptionsPanel.h"

#include "Dialogs.h"
#include "SkinAccessibility.h"
#include "com/Automation.h"
#include "qbProgressBar/Identity.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QList<float> optionen_Click(OptionsView &view, float heightTwips)
{
    com::putProperty(view.progress02, qb::DispIdValue, QVariant::fromValue(qint16(0)));
    skinaccess::showText(view.cur_work_on, QString());
    QList<float> heights;
    // Only a height exactly equal to CollapsedTwips counts as closed. From 4215 the loop yields
    // 4220, 4225 and so on up to 6450, which is 447 heights; any other height steps down by 5
    // until it reaches 4215 or below.
    if (heightTwips == options::CollapsedTwips) {
        while (heightTwips < options::ExpandedTwips)
            heights << (heightTwips += options::StepTwips);
    } else {
        while (heightTwips > options::CollapsedTwips)
            heights << (heightTwips -= options::StepTwips);
    }
    return heights;
}

void showOptions(const batch::RunOptions &options, const OptionPictures &p)
{
    using batch::OutputChoice;
    using batch::Toggle;
    const bool sameFolder = options.output == batch::OutputChoice::SameFolder;
    const bool newSubfolder = options.output == batch::OutputChoice::NewSubfolder;
    const bool customFolder = options.output == batch::OutputChoice::CustomFolder;
    // options.held is a single value, so at most one toggle shows its pressed picture at a time.
    const auto held = [&options](Toggle toggle) { return options.held == toggle; };

    p.gleicher_ordner_yes->setVisible(sameFolder);
    // The no picture hides while its toggle is held, so the pressed picture takes its place;
    // sameFolderNoShown keeps it visible even while the same folder is chosen.
    p.gleicher_ordner_no->setVisible((!sameFolder || options.sameFolderNoShown) && !held(Toggle::SameFolder));
    p.same_dir_mousedown->setVisible(held(Toggle::SameFolder));
    p.neuer_ordner_yes->setVisible(newSubfolder);
    p.neuer_ordner_no->setVisible(!newSubfolder && !held(Toggle::NewSubfolder));
    p.new_dir_mousedown->setVisible(held(Toggle::NewSubfolder));
    p.cf_yes->setVisible(customFolder);
    p.cf_no->setVisible(options.customFolderNoShown && !held(Toggle::CustomFolder));
    p.cf_mousedown->setVisible(held(Toggle::CustomFolder));
    // Exactly one of these three pictures is visible: the pressed one while held, otherwise yes or
    // no according to skipSmaller.
    p.kleinere_yes->setVisible(options.skipSmaller && !held(Toggle::SkipSmaller));
    p.kleinere_no->setVisible(!options.skipSmaller && !held(Toggle::SkipSmaller));
    p.kleinere_mousedown->setVisible(held(Toggle::SkipSmaller));

    p.neuer_ordner->setEnabled(options.subfolderNameEnabled);
    if (p.neuer_ordner->text() != options.subfolderName)
        p.neuer_ordner->setText(options.subfolderName);
    p.custom_folder->setVisible(customFolder);
    skinaccess::showText(p.cf_path, options.customFolder);
}

namespace {

void press(OptionsView &view, batch::Toggle toggle)
{
    view.options->press(toggle);
    showOptions(*view.options, view.pictures);
}

void choose(OptionsView &view, batch::OutputChoice output)
{
    view.options->choose(output);
    showOptions(*view.options, view.pictures);
}

void setSkipSmaller(OptionsView &view, bool on)
{
    view.options->setSkipSmaller(on);
    showOptions(*view.options, view.pictures);
}

} // namespace

void gleicher_ordner_no_MouseDown(OptionsView &view)
{
    press(view, batch::Toggle::SameFolder);
}

void gleicher_ordner_no_MouseUp(OptionsView &view)
{
    choose(view, batch::OutputChoice::SameFolder);
}

void neuer_ordner_no_MouseDown(OptionsView &view)
{
    press(view, batch::Toggle::NewSubfolder);
}

void neuer_ordner_no_MouseUp(OptionsView &view)
{
    choose(view, batch::OutputChoice::NewSubfolder);
    // The name box gets the focus so that a subfolder name can be typed right after choosing it.
    view.pictures.neuer_ordner->setFocus(Qt::MouseFocusReason);
}

void cf_no_MouseDown(OptionsView &view)
{
    press(view, batch::Toggle::CustomFolder);
}

void cf_no_MouseUp(OptionsView &view)
{
    choose(view, batch::OutputChoice::CustomFolder);
}

void kleinere_yes_MouseDown(OptionsView &view)
{
    press(view, batch::Toggle::SkipSmaller);
}

// Both skip pictures press the same toggle; releasing yes turns skipping off and releasing no
// turns it on.
void kleinere_yes_MouseUp(OptionsView &view)
{
    setSkipSmaller(view, false);
}

void kleinere_no_MouseDown(OptionsView &view)
{
    press(view, batch::Toggle::SkipSmaller);
}

void kleinere_no_MouseUp(OptionsView &view)
{
    setSkipSmaller(view, true);
}

void custom_folder_Click(OptionsView &view)
{
    // On this platform the root of the file system stands for the root of drive C.
    const QString shown = view.options->customFolder;
    const QString instruction = shown.isEmpty() ? QStringLiteral("/") : shown;
    // Like a fixed text buffer, the answer ends at its first NUL character.
    const QString chosen = dialogs::browseForFolder(view.form, instruction).section(QChar(0), 0, 0);
    // An empty answer leaves the stored folder and the pictures as they were.
    if (chosen.isEmpty())
        return;
    view.options->customFolder = chosen;
    showOptions(*view.options, view.pictures);
}
