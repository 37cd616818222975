/*
 * Moves the option panel's state between the saved settings, the panel's presses and the save
 * button. applySettings lays settings over a value, choose and setSkipSmaller take a release and
 * end the held press, and settingsToSave writes only what the pictures show.
 */
#include "RunOptions.h"

#include "Settings.h"

namespace batch {

RunOptions RunOptions::asCreated()
{
    RunOptions created;
    created.output = OutputChoice::SameFolder;
    created.sameFolderNoShown = true;
    created.customFolderNoShown = false;
    return created;
}

void RunOptions::choose(OutputChoice chosen)
{
    // Ending the press makes this cell's pictures count again for skipsSmaller and settingsToSave.
    held.reset();
    output = chosen;
    subfolderNameEnabled = chosen == OutputChoice::NewSubfolder;
    sameFolderNoShown = false;
    // Choosing the custom folder does not show its no picture again: its
    // press hid it, and it stays hidden beneath the yes picture.
    customFolderNoShown = chosen != OutputChoice::CustomFolder;
}

void RunOptions::setSkipSmaller(bool on)
{
    held.reset();
    skipSmaller = on;
}

RunOptions applySettings(RunOptions options, const Settings &settings)
{
    // Neither branch runs when same_directory holds no value, so the value passed in keeps its
    // output choice.
    if (settings.same_directory == false) {
        options.output = OutputChoice::NewSubfolder;
        options.subfolderNameEnabled = true;
        options.sameFolderNoShown = false;
        options.customFolderNoShown = true;
    } else if (settings.same_directory == true) {
        // The name box keeps whether it can be typed in.
        options.output = OutputChoice::SameFolder;
        options.sameFolderNoShown = false;
        options.customFolderNoShown = true;
    }

    // Copied whatever output is chosen; choose never touches the name, so it waits for a later
    // new-subfolder choice.
    options.subfolderName = settings.new_directory_name;

    if (settings.override_smaller_pictures)
        options.skipSmaller = *settings.override_smaller_pictures;

    // Example: same_directory "true" then cfyn "true": output becomes the custom folder while
    // customFolderNoShown stays true beneath its yes picture.
    if (settings.cfyn == true) {
        // The custom folder's no picture and the name box keep what they had.
        options.output = OutputChoice::CustomFolder;
        options.sameFolderNoShown = false;
        options.customFolder = settings.custom_folder;
    } else if (settings.cfyn == false) {
        options.customFolderNoShown = true;
    }
    return options;
}

Settings settingsToSave(const RunOptions &options, const QString &width)
{
    Settings settings;
    settings.new_picture_width = width;
    switch (options.output) {
    case OutputChoice::SameFolder:
        settings.same_directory = true;
        break;
    case OutputChoice::NewSubfolder:
        settings.same_directory = false;
        settings.new_directory_name = options.subfolderName;
        break;
    case OutputChoice::CustomFolder:
        break;
    }
    // A held skip-smaller cell shows neither picture, so nothing is written for it.
    if (options.held != Toggle::SkipSmaller)
        settings.override_smaller_pictures = options.skipSmaller;
    if (options.output == OutputChoice::CustomFolder) {
        settings.cfyn = true;
        settings.custom_folder = options.customFolder;
    } else if (options.customFolderNoShown && options.held != Toggle::CustomFolder) {
        settings.cfyn = false;
    }
    return settings;
}

} // namespace batch
