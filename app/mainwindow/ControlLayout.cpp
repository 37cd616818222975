/*
 * Holds the main window's fixed layout tables and derives the keyboard order from them. controls()
 * and toggleCells() return function-local tables built on first call and kept for the rest of the
 * program, so the pointers that tabOrder sorts and firstOfKind returns stay valid. tabOrder takes
 * the focusable controls in their tab order and then appends the option cells by position, giving
 * the whole focus chain as names.
 */
#include "ControlLayout.h"

#include <algorithm>

namespace layout {

// clang-format off
const QList<Control> &controls()
{
    using K = Kind;
    // Places and sizes are twips; Control::pixels converts at 15 twips per pixel, rounding to
    // nearest, so options_back's 7530 x 2235 becomes 502 x 149 pixels at 0, 281. Labels keep their
    // tab numbers here although tabOrder drops them. neue_breite and neuer_ordner start disabled
    // and custom_folder starts hidden.
    static const QList<Control> table = {
        // name                kind               left   top  width height  tab    design text, tooltip                                                       visible enabled hand
        {"options_back",       K::Picture,           0, 4214, 7530, 2235, NoTab, "", "",                                                                   true,  true,  false},
        {"info",               K::Label,          6765,  150,  390,  240,    21, "Info", "",                                                               true,  true,  true},
        {"Image1",             K::Picture,        7200,  120,  240,  225, NoTab, "", "",                                                                   true,  true,  true},
        {"cur_work_on",        K::Label,          2550, 3435, 2985,  195,     9, "", "",                                                                   true,  true,  false},
        {"status_prozent",     K::Label,          3630, 3855, 1215,  240,    20, "", "",                                                                   true,  true,  false},
        {"Optionen01",         K::Label,           480, 4500, 1140,  210,    11, "Neue Bildbreite:", "",                                                   true,  true,  false},
        {"breiten_einheit",    K::Label,          2325, 4500,  510,  180,    17, "px", "",                                                                 true,  true,  false},
        {"bereits_kleinere",   K::Label,          3150, 4500, 3435,  210,    18, "bereits kleinere Dateien auslassen.", "",                                true,  true,  false},
        {"Optionen02",         K::Label,           480, 4995, 4140,  210,    13, "Bilder im selben Ordner mit Anhang _Resized speichern.", "",             true,  true,  false},
        {"Optionen03",         K::Label,           480, 5385, 3285,  210,    14, "Im Bilder Ordner einen neuen Ordner anlegen:", "",                       true,  true,  false},
        {"ordner_name",        K::Label,          5085, 5385, 1365,  240,    19, "(Ordner Name)", "",                                                      true,  true,  false},
        {"existing_folder",    K::Label,           480, 5775, 2355,  210,    22, "Bestehenden Zielordner wählen:", "",                                     true,  true,  false},
        {"cf_path",            K::Label,           480, 6075, 5460,  225,    24, "", "",                                                                   true,  true,  false},
        {"Dir1",               K::FolderList,      120,  720, 3135, 2115,     1, "", "",                                                                   true,  true,  false},
        {"File1",              K::FileList,       3465,  720, 3855, 2175,     2, "", "Dateien zum verkleinern auswählen",                                  true,  true,  false},
        {"Drive1",             K::DriveList,       120, 3000, 3135,  315,     0, "", "",                                                                   true,  true,  false},
        {"loeschen",           K::PictureButton,  3480, 3000,  855,  255,    16, "", "Löscht die ausgewählten Dateien",                                    true,  true,  false},
        {"Command4",           K::PictureButton,  4530, 3000, 1230,  255,     6, "", "",                                                                   true,  true,  false},
        {"select_all",         K::PictureButton,  5940, 3000, 1395,  255,     8, "", "",                                                                   true,  true,  false},
        {"optionen",           K::PictureButton,   120, 3600, 1245,  364,     3, "", "Optionen",                                                           true,  true,  false},
        {"Command2",           K::PictureButton,  1560, 3600,  735,  364,     4, "", "Hilfe",                                                              true,  true,  false},
        {"umwandeln_button",   K::PictureButton,  5775, 3600, 1560,  364,     5, "", "Startet die Umwandlung",                                             true,  true,  false},
        {"progress02",         K::ProgressBar,    2550, 3705, 3000,  120, NoTab, "", "",                                                                   true,  true,  false},
        {"neue_breite",        K::TextBox,        1635, 4455,  645,  285,    12, "500", "",                                                                true,  false, false},
        {"neuer_ordner",       K::TextBox,        3810, 5340, 1185,  285,    15, "", "",                                                                   true,  false, false},
        {"custom_folder",      K::TextButton,     2850, 5760, 1335,  225,    23, "Ordner wählen", "",                                                      false, true,  false},
        {"settings",           K::PictureButton,  6075, 5955, 1245,  364,    10, "", "Speichert die Einstellungen für Immer!",                             true,  true,  false},
    };
    return table;
}

const QList<ToggleCell> &toggleCells()
{
    using P = ToggleCell::Picture;
    // Each cell stacks three pictures on the same 150-twip square, 10 pixels across, drawn back to
    // front. The first three cells are the output choices and kleinere_toggle stands alone. The
    // visible flags give each cell's first look; none of cf_toggle's pictures starts visible.
    static const QList<ToggleCell> table = {
        // name                    group                        left   top   back                                      middle                                     front
        {"gleicher_ordner_toggle", ToggleCell::OutputChoice,  200, 5010, {"gleicher_ordner_no", P::No, true},      {"gleicher_ordner_yes", P::Yes, true},     {"same_dir_mousedown", P::Pressed, false}},
        {"neuer_ordner_toggle",    ToggleCell::OutputChoice,  200, 5400, {"neuer_ordner_yes", P::Yes, false},      {"neuer_ordner_no", P::No, true},          {"new_dir_mousedown", P::Pressed, false}},
        {"cf_toggle",              ToggleCell::OutputChoice,  200, 5801, {"cf_mousedown", P::Pressed, false},      {"cf_no", P::No, false},                   {"cf_yes", P::Yes, false}},
        {"kleinere_toggle",        ToggleCell::Independent,  2850, 4515, {"kleinere_no", P::No, true},             {"kleinere_yes", P::Yes, false},           {"kleinere_mousedown", P::Pressed, false}},
    };
    return table;
}
// clang-format on

QStringList tabOrder()
{
    // Controls without a tab place, and all labels, are left out.
    QList<const Control *> placed;
    for (const Control &row : controls()) {
        if (row.tab != NoTab && row.kind != Kind::Label)
            placed.append(&row);
    }
    // std::sort is not stable, but every tab number in the table is distinct, so the result is
    // fixed: Drive1, Dir1, File1, optionen, Command2, umwandeln_button, Command4, select_all,
    // settings, neue_breite, neuer_ordner, loeschen, custom_folder.
    std::sort(placed.begin(), placed.end(), [](const Control *a, const Control *b) { return a->tab < b->tab; });
    QList<const ToggleCell *> cells;
    for (const ToggleCell &cell : toggleCells())
        cells.append(&cell);
    // Top first, then left: kleinere_toggle at top 4515 comes before the output cells at 5010,
    // 5400 and 5801.
    std::sort(cells.begin(), cells.end(), [](const ToggleCell *a, const ToggleCell *b) {
        return std::pair(a->top, a->left) < std::pair(b->top, b->left);
    });

    // Table controls all come before the cells, even where a cell sits higher on screen. Hidden or
    // disabled controls such as custom_folder are kept, since only tab and kind are tested.
    QStringList order;
    for (const Control *row : placed)
        order.append(QLatin1String(row->name));
    for (const ToggleCell *cell : cells)
        order.append(QLatin1String(cell->name));
    return order;
}

const Control *firstOfKind(const QList<Control> &rows, Kind kind)
{
    // Returns a pointer into rows, valid as long as rows lives, which for controls() is the whole
    // run. Example: Kind::TextBox gives neue_breite, the earlier of the two text boxes; a kind
    // with no row gives nullptr.
    const auto row = std::find_if(rows.begin(), rows.end(), [kind](const Control &c) { return c.kind == kind; });
    return row == rows.end() ? nullptr : &*row;
}

} // namespace layout
