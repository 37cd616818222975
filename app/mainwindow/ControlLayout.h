#pragma once
// Every control of the main window as laid out: kind, place and size in
// twips, keyboard order, design text, tooltip and starting state.

#include <QList>
#include <QRect>
#include <QStringList>

namespace layout {

inline constexpr int TwipsPerPixel = 15;

// Twips to pixels, rounded to nearest.
constexpr int toPixels(int twips) { return (twips * 2 + TwipsPerPixel) / (TwipsPerPixel * 2); }

enum class Kind {
    Label,         // transparent label in the button-text colour
    Picture,       // picture control
    PictureButton, // button showing pictures instead of a face
    TextButton,    // ordinary button with a caption
    TextBox,
    DriveList,
    FolderList,
    FileList,
    ProgressBar,   // the hosted bar control
};

inline constexpr int NoTab = -1;

struct Control {
    const char *name;
    Kind kind;
    int left, top, width, height; // twips
    int tab;                      // place in the keyboard order, NoTab when none
    const char *text;             // design text
    const char *toolTip;
    bool visible;
    bool enabled;
    bool handCursor;

    QRect pixels() const { return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height)); }
};

// One option cell: its name, its group, its place and its three pictures
// from back to front.
struct ToggleCell {
    const char *name;
    enum Group {
        OutputChoice, // one of the three outputs, of which one is chosen
        Independent,  // on or off by itself
    } group;
    int left, top; // twips; every cell is 150 x 150
    struct Picture {
        const char *name;
        enum Role { Yes, No, Pressed } role;
        bool visible;
    };
    Picture back, middle, front;
};

inline constexpr int ToggleCellTwips = 150;

const QList<Control> &controls();
const QList<ToggleCell> &toggleCells();

// The keyboard order: the controls of the table by their Tab places, then the
// option cells, which have no place there, in the panel's reading order (top
// to bottom, left to right). Labels have places but never take the focus,
// so they are left out.
QStringList tabOrder();

// The first row of `kind` in `rows`; nullptr when there is none.
const Control *firstOfKind(const QList<Control> &rows, Kind kind);

} // namespace layout
