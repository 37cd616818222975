#pragma once
// What the command line asks for: `skalvo [FOLDER | PICTURE]`, `--help`,
// `--version`; `skalvo convert ...` is the convert command's (ConvertCommand.h). Read before any window (and for --help and --version before
// any display) exists.

#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    QString folder;  // the working folder to start in; empty: the current one
    QString picture; // the file name to select in that folder; may be empty
    QString message; // Help and Version: what to print; Fail: why
};

// Exit status of a command line that cannot be followed.
inline constexpr int CommandLineFailureStatus = 2;

// args as the program got them, the program's name first, read by
// QCommandLineParser. An existing folder is the working folder; an existing
// file opens its folder with that file selected; anything else fails.
CommandLine readCommandLine(const QStringList &args);

// Whether args run the convert command: "convert" right after the program's
// name. A folder named convert is opened as "./convert".
bool asksToConvert(const QStringList &args);

// Whether args ask only to print something (--help, --version): answered
// without creating the application object, so without a display.
bool asksOnlyForText(const QStringList &args);

// Whether a window can be shown: the environment names an X or Wayland
// display, or Qt's platform is chosen (QT_QPA_PLATFORM or -platform in args).
// Without one, creating the application object would abort the program.
bool hasDisplay(const QStringList &args);

// What the program prints when it has no display: why the command line cannot
// be followed, or that a window needs a display. The exit status is
// CommandLineFailureStatus.
QString withoutDisplayText(const CommandLine &line);

QString usageText();
QString versionText();
