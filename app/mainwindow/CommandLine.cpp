/*
 * Turns the program's argument list into a CommandLine and answers the startup questions asked
 * before any window exists. readCommandLine parses with QCommandLineParser, answers --help and
 * --version first, allows at most one path and sorts it into a folder, or a folder plus a picture
 * to select. asksToConvert routes to the convert command. asksOnlyForText and hasDisplay decide
 * whether an application object with a display is needed, and withoutDisplayText builds the
 * message printed when none is available.
 */
#include "CommandLine.h"

#include "ConvertArguments.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

QString usageText()
{
    return QStringLiteral(
        "Usage: skalvo [FOLDER | PICTURE]\n"
        "       skalvo convert [OPTION...] PATH...\n"
        "Shrinks JPEG, GIF and BMP pictures in bulk.\n"
        "\n"
        "  FOLDER     start with this folder shown in the lists\n"
        "  PICTURE    start in the picture's folder with the picture selected\n"
        "  convert    convert pictures without a window; \"skalvo convert --help\" tells how\n"
        "             (a folder named convert opens in the window as \"skalvo ./convert\")\n"
        "  --help     show this help and exit\n"
        "  --version  show the version and exit\n");
}

QString versionText()
{
    return QStringLiteral("Skalvo " SKALVO_VERSION "\n");
}

bool asksToConvert(const QStringList &args)
{
    // Only the first argument after the program name counts, so a path such as ./convert never
    // matches the word.
    return args.size() > 1 && args.at(1) == QLatin1String("convert");
}

bool hasDisplay(const QStringList &args)
{
    // Any of these variables being non-empty counts as a chosen platform; failing that, a
    // -platform argument does. Only presence is checked, not whether the display can be reached.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return args.contains(QStringLiteral("-platform")) || args.contains(QStringLiteral("--platform"));
}

QString withoutDisplayText(const CommandLine &line)
{
    // A failing command line's own message comes first, so a bad option is reported even when
    // there is no display.
    if (line.action == CommandLine::Action::Fail)
        return line.message + u'\n';
    return QStringLiteral("Skalvo cannot show its window: no display is set (DISPLAY or WAYLAND_DISPLAY). "
                          "Start it from a desktop session.\n");
}

bool asksOnlyForText(const QStringList &args)
{
    // Parses the whole line just to read the action; help and version return before any path is
    // looked up on disk.
    const CommandLine::Action action = readCommandLine(args).action;
    return action == CommandLine::Action::Help || action == CommandLine::Action::Version;
}

CommandLine readCommandLine(const QStringList &args)
{
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    QCommandLineParser parser;
    // "-width" is --width, not -w -i -d -t -h.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(help);
    parser.addOption(version);
    // parse takes its first entry as the executable's name, so an empty list is given one.
    const bool parsed = parser.parse(args.isEmpty() ? QStringList{QStringLiteral("skalvo")} : args);
    // Help and version answer whatever else is on the line.
    if (parser.isSet(help))
        return {CommandLine::Action::Help, {}, {}, usageText()};
    if (parser.isSet(version))
        return {CommandLine::Action::Version, {}, {}, versionText()};
    if (!parsed) {
        // When no unknown option is recovered as typed, the parser's own error text is used.
        const QString unknown = convert::unknownOptionAsGiven(args, parser.unknownOptionNames());
        const QString why = unknown.isEmpty() ? parser.errorText()
                                              : QStringLiteral("Skalvo does not know the option \"%1\".").arg(unknown);
        return {CommandLine::Action::Fail, {}, {}, why + QStringLiteral(" Try \"skalvo --help\".")};
    }

    const QStringList paths = parser.positionalArguments();
    // Example: two paths give the message ending "not 2".
    if (paths.size() > 1) {
        return {CommandLine::Action::Fail, {}, {},
                QStringLiteral("Skalvo opens one folder or picture at a time, not %1. Try \"skalvo --help\".")
                    .arg(paths.size())};
    }
    CommandLine line;
    // No path leaves the default line: Run, with empty folder and picture.
    if (paths.isEmpty())
        return line;

    const QFileInfo given(paths.first());
    // A directory wins over a file; any other existing entry opens its parent folder with its file
    // name to select. Relative paths are made absolute against the current directory and cleaned,
    // so "pics/../img/a.jpg" gives folder <current>/img and picture a.jpg.
    if (given.isDir()) {
        line.folder = QDir::cleanPath(given.absoluteFilePath());
    } else if (given.exists()) {
        line.folder = QDir::cleanPath(given.absolutePath());
        line.picture = given.fileName();
    } else {
        return {CommandLine::Action::Fail, {}, {},
                QStringLiteral("Skalvo cannot open \"%1\": there is no such file or folder.")
                    .arg(QDir::toNativeSeparators(paths.first()))};
    }
    return line;
}
