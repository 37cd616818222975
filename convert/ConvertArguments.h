#pragma once
// What `skalvo convert` is asked: the options and paths after the word
// "convert", read before anything is converted. Only the options given are
// set; the rest comes from the settings (ConvertCommand.h).

#include "BatchEngine.h"
#include "janGraphics/Identity.h"

#include <QStringList>

#include <optional>

namespace convert {

struct ConvertArguments {
    bool help = false;
    bool version = false;
    std::optional<qint32> width; // --width N or --long-edge N
    bool longEdge = false;       // the number above is the longer side's
    qint32 quality = 70;
    std::optional<batch::Output> output;
    QString subfolderName; // with Output::Subfolder
    QString intoFolder;    // with Output::IntoFolder
    std::optional<bool> skipSmaller; // given: as given; else as the settings say
    bool keepExisting = false;
    bool recursive = false;
    bool dryRun = false;
    bool quiet = false;
    std::optional<jangraphics::Metadata> metadata; // given: leave out that much
    int jobs = 0;          // 0: the engine's default
    qint64 maxBytes = 0;   // --max-bytes; 0: no limit
    QString filesFrom;     // --files-from: a file of paths, "-" for standard input; empty: none
    bool nullSeparated = false; // --null: the paths of --files-from end in NUL, not a line break
    bool json = false;     // one JSON object per picture on standard output
    bool keepDates = false; // each output gets its source's times
    QStringList paths;
};

struct ParsedArguments {
    std::optional<ConvertArguments> arguments;
    QString error; // one line, when arguments is empty
};

// args: what follows "convert" on the command line.
ParsedArguments parseConvertArguments(const QStringList &args);

// Why name cannot be the one folder name of --subfolder (empty, "." or "..",
// a "/", a control character); empty when it can. The same test holds for a
// name that comes from the settings.
QString subfolderNameProblem(const QString &name);

// The first of the unknown options that QCommandLineParser names (without
// dashes) as args give it ("--fast"); empty when it is not found whole. args
// begin with the program's name, as the parser takes them.
QString unknownOptionAsGiven(const QStringList &args, const QStringList &unknownNames);

// SIZE of --max-bytes: bytes, or with K (1,024) or M (1,048,576) after the
// number ("500K", "2M"); nothing when the text is none of these or not above 0.
std::optional<qint64> byteSize(const QString &text);

// The usage of `skalvo convert`, ending in a line break.
QString convertUsageText();

// The line every usage error ends with.
inline constexpr const char *TryHelpLine = "Try 'skalvo convert --help'.";

} // namespace convert
