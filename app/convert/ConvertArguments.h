#pragma once
// What `skalvo convert` is asked: the options and paths after the word
// "convert", read before anything is converted. Only the options given are
// set; the rest comes from the settings (ConvertCommand.h).

#include "BatchEngine.h"
#include "imaging/plugin/Identity.h"

#include <QStringList>

#include <optional>

namespace convert {

struct ConvertArguments {
    bool help = false;
    std::optional<qint32> width;
    std::optional<batch::Output> output;
    QString subfolderName; // with Output::Subfolder
    QString intoFolder;    // with Output::IntoFolder
    bool skipSmaller = false; // given: on; else as the settings say
    bool recursive = false;
    bool dryRun = false;
    bool quiet = false;
    std::optional<jangraphics::Metadata> metadata; // given: leave out that much
    int jobs = 0;          // 0: the engine's default
    QStringList paths;
};

struct ParsedArguments {
    std::optional<ConvertArguments> arguments;
    QString error; // one line, when arguments is empty
};

// args: what follows "convert" on the command line.
ParsedArguments parseConvertArguments(const QStringList &args);

// The usage of `skalvo convert`, ending in a line break.
QString convertUsageText();

} // namespace convert
