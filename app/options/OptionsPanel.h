#pragma once
// The options panel below the main area: opening and closing it, the
// press-and-release of its option pictures, and the folder chooser.

#include "RunOptions.h"
#include "com/Component.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The pictures and controls that show the options; showOptions is the only
// place that sets them from the options.
struct OptionPictures {
    QWidget *gleicher_ordner_yes = nullptr, *gleicher_ordner_no = nullptr, *same_dir_mousedown = nullptr;
    QWidget *neuer_ordner_yes = nullptr, *neuer_ordner_no = nullptr, *new_dir_mousedown = nullptr;
    QWidget *cf_yes = nullptr, *cf_no = nullptr, *cf_mousedown = nullptr;
    QWidget *kleinere_yes = nullptr, *kleinere_no = nullptr, *kleinere_mousedown = nullptr;

    QLineEdit *neuer_ordner = nullptr; // the subfolder name, enabled while it can be typed
    QPushButton *custom_folder = nullptr; // the folder chooser, shown with the custom folder choice
    QLabel *cf_path = nullptr; // the custom folder, shown whatever the choice
};

// Sets every picture's own visible flag, the name box's text and enabled
// state, the chooser's visibility and the custom folder's caption from the
// options. Texts are set only where they differ, so typing goes on undisturbed.
void showOptions(const batch::RunOptions &options, const OptionPictures &pictures);

struct OptionsView {
    QWidget *form = nullptr; // owner of the folder browser
    com::ObjectPtr progress02;
    QLabel *cur_work_on = nullptr;

    batch::RunOptions *options = nullptr; // the window's options, which the handlers change
    OptionPictures pictures;
};

namespace options {
// The window's height with the options panel closed and open, and its step.
inline constexpr float CollapsedTwips = 4215.0f;
inline constexpr float ExpandedTwips = 6450.0f;
inline constexpr float StepTwips = 5.0f;
} // namespace options

// Empties the status and the bar, and returns the heights in twips, one step
// of StepTwips each, that fold the panel out from heightTwips (the window's
// height, exactly as kept) when it is closed, or in otherwise. The window
// takes and shows each in turn.
QList<float> optionen_Click(OptionsView &view, float heightTwips);

void gleicher_ordner_no_MouseDown(OptionsView &view);
void gleicher_ordner_no_MouseUp(OptionsView &view);
void neuer_ordner_no_MouseDown(OptionsView &view);
void neuer_ordner_no_MouseUp(OptionsView &view);
void cf_no_MouseDown(OptionsView &view);
void cf_no_MouseUp(OptionsView &view);
void kleinere_yes_MouseDown(OptionsView &view);
void kleinere_yes_MouseUp(OptionsView &view);
void kleinere_no_MouseDown(OptionsView &view);
void kleinere_no_MouseUp(OptionsView &view);

void custom_folder_Click(OptionsView &view);
