#pragma once
// What the main window tells assistive technology beyond its controls' own
// interfaces: the window is a frame whose children are the controls in sight
// (the covered options panel's controls are left out, as its decorative
// pictures always are), and the options button says whether the panel is
// open (expandable, expanded or collapsed).

class Form1;

namespace windowaccess {

// Installs the interfaces once; the window calls it when made.
void install();

// Tells assistive technology that the options panel has opened or folded:
// the options button's state, each panel control shown or hidden, the
// window's children changed.
void tellOptionsPanel(Form1 &form);

} // namespace windowaccess
