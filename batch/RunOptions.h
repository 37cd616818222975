#pragma once
// The options of a run as a value: where the converted pictures go, whether
// pictures already narrower than the new width are left out, the new
// subfolder's name and the custom folder. The window holds one; start-up fills
// it from the settings, the options panel's press-and-release handlers change
// it and show it on the panel's pictures, and the save button and the batch
// read it. `skalvo convert` reads the saved options through the same value.
//
// Besides the choice itself the value keeps what start-up can leave odd on
// the option pictures (an output's no picture still set beneath its yes
// picture, the custom folder's cell left empty) and the option held down at
// the moment, because the save button reads the pictures' own flags exactly
// as they are: a yes picture counts before its no picture, and an option
// whose pictures are both hidden writes nothing.

#include <QString>

#include <optional>

struct Settings;

namespace batch {

// The output choices, in the order the batch tests them.
enum class OutputChoice { SameFolder, NewSubfolder, CustomFolder };

// The four option cells of the panel.
enum class Toggle { SameFolder, NewSubfolder, CustomFolder, SkipSmaller };

struct RunOptions {
    OutputChoice output = OutputChoice::SameFolder;
    bool skipSmaller = false;
    QString subfolderName;
    QString customFolder; // empty while none has been chosen
    // Whether the subfolder name can be typed. The new-subfolder choice
    // enables it and every other choice disables it; start-up enables it for
    // same_directory "false" and leaves it so when cfyn "true" then chooses
    // the custom folder.
    bool subfolderNameEnabled = false;
    // The same folder's no picture set beneath its shown yes picture (the
    // window as created, and start-up without a same_directory value). With
    // another choice the no picture is always shown; false then.
    bool sameFolderNoShown = false;
    // The custom folder's no picture. Set while another output is chosen, and
    // clear beneath the yes picture once the user chose the custom folder.
    // Start-up can leave it set beneath the yes picture (cfyn "true" after a
    // same_directory value), and the window as created has it clear although
    // the custom folder is not chosen: the cell then shows nothing, takes no
    // press, and a save leaves cfyn alone.
    bool customFolderNoShown = false;
    // The cell held down: between a press and its release it shows only its
    // pressed picture, so its yes and no pictures both count as hidden.
    std::optional<Toggle> held;

    // The options as the window creates its pictures: the same folder with
    // both its pictures, the custom folder's cell empty, skip-smaller off.
    static RunOptions asCreated();

    // Whether the batch leaves out pictures narrower than the new width: the
    // skip-smaller yes picture is shown.
    bool skipsSmaller() const { return skipSmaller && held != Toggle::SkipSmaller; }

    // A press on a no picture (or the skip-smaller toggle's shown picture).
    void press(Toggle toggle) { held = toggle; }
    // The release on an output's no picture.
    void choose(OutputChoice chosen);
    // The release on the skip-smaller toggle.
    void setSkipSmaller(bool on);

    friend bool operator==(const RunOptions &, const RunOptions &) = default;
};

// Start-up: the settings applied to options in the order start-up has always
// applied them, same_directory before cfyn, so that cfyn "true" chooses the
// custom folder whatever same_directory says. A yes/no key without a value
// changes nothing, and the custom folder is taken only with cfyn "true".
RunOptions applySettings(RunOptions options, const Settings &settings);

// The save button: the settings the options call for, with the width as
// typed. The yes picture of each option counts before its no picture; an
// option that shows neither writes nothing, and the custom folder choice
// leaves same_directory and new_directory_name as the file has them.
Settings settingsToSave(const RunOptions &options, const QString &width);

} // namespace batch
