/*
 * Reads the words that follow "convert" into a ConvertArguments, left to right, and stops at the
 * first error with a one-line message; it also holds the help text that describes them. Words that
 * do not start with a dash, a lone dash and every word after "--" are paths. An option may carry
 * its value after "=" or in the next word. The three output choices exclude one another, and so do
 * the two metadata choices, but giving the same one twice is allowed. Help needs no paths, but a
 * bad option anywhere on the line still fails.
 */
#include "ConvertArguments.h"

#include "ConversionRules.h"

namespace convert {
namespace {

// The most pictures converted at once that --jobs takes.
constexpr int kMostJobs = 64;

// Accepts text only as a base-10 int from lowest to highest, both included, and refuses a leading
// plus sign that toInt would take. So "5" passes and "+5" fails, "0" fails against lowest 1, and
// "65" fails for --jobs against kMostJobs.
std::optional<int> wholeNumber(const QString &text, int lowest, int highest)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (!ok || number < lowest || number > highest || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return number;
}

} // namespace

// runConvertCommand prints this on standard output for --help, and after every usage error on
// standard error.
QString convertUsageText()
{
    return QStringLiteral(
        "Usage: skalvo convert [OPTION...] PATH...\n"
        "Shrinks pictures to a new width, the height in proportion, and writes them as\n"
        "JPEG files, without a window. PATH is a JPEG, GIF or BMP picture, or a folder:\n"
        "its JPEG, GIF and BMP files, in the order the window's file list shows them.\n"
        "What is not given here comes from the settings that the window saves.\n"
        "\n"
        "  --width N          the new width in pixels, 1 to 65500\n"
        "  --beside           write NAME_Resized.jpg beside each picture\n"
        "  --subfolder NAME   write into the subfolder NAME of each folder given (of the\n"
        "                     picture's folder for a picture), made when needed, under\n"
        "                     the picture's own name\n"
        "  --into FOLDER      write into FOLDER, which must exist\n"
        "  --skip-smaller     leave out pictures narrower than the new width\n"
        "  --recursive        take the subfolders of each folder too; under --into and\n"
        "                     --subfolder the folder structure is kept. Outputs named\n"
        "                     *_Resized.jpg and the output folders are never taken\n"
        "  --dry-run          print what would be written where, with the sizes, and\n"
        "                     write nothing\n"
        "  --strip-location   leave out the location (GPS) entries of the metadata\n"
        "  --strip-metadata   leave out all metadata but the colour profile\n"
        "  --jobs N           convert at most N pictures at once (default: one per core)\n"
        "  --quiet            print only the failures, no progress and no summary\n"
        "  --help             show this help and exit\n"
        "\n"
        "Each picture that fails is told on standard error, one line each; the last line\n"
        "on standard output is \"N converted, M failed, K skipped\". The progress is shown\n"
        "on standard error when it is a terminal.\n"
        "Exit status: 0 when every picture was written or skipped, 1 when any failed,\n"
        "2 for a usage error.\n");
}

ParsedArguments parseConvertArguments(const QStringList &args)
{
    ConvertArguments parsed;
    // A failure carries no arguments, so everything read before the error is dropped.
    const auto failure = [](const QString &error) { return ParsedArguments{std::nullopt, error}; };
    bool optionsEnd = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args.at(i);
        // A lone "-" is taken as a path. Any other word that starts with a dash, such as "-5", is
        // read as an option, so such a path has to come after "--".
        if (optionsEnd || !arg.startsWith(QLatin1String("-")) || arg == QLatin1String("-")) {
            parsed.paths << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        // --option=VALUE as well as --option VALUE.
        std::optional<QString> attached;
        // Splits only long options with something before the "=". "--width=800" becomes "--width"
        // with "800". "--width=" gives an empty value, which then fails as a number. "-h=1" is not
        // split and is reported as unknown.
        if (const qsizetype equals = arg.indexOf(QLatin1Char('=')); arg.startsWith(QLatin1String("--")) && equals > 0) {
            attached = arg.mid(equals + 1);
            arg.truncate(equals);
        }
        // An attached value comes first. Otherwise the next word is consumed whatever it looks
        // like, and i moves past it. So "--into --beside" takes "--beside" as the folder.
        const auto value = [&]() -> std::optional<QString> {
            if (attached)
                return attached;
            if (i + 1 >= args.size())
                return std::nullopt;
            return args.at(++i);
        };
        // Refuses an output that differs from one already chosen. The same output again passes, so
        // for a repeated --subfolder or --into the last name wins.
        const auto setOutput = [&](batch::Output output) {
            if (parsed.output && *parsed.output != output)
                return false;
            parsed.output = output;
            return true;
        };
        const bool takesValue = arg == QLatin1String("--width") || arg == QLatin1String("--subfolder")
                                || arg == QLatin1String("--into") || arg == QLatin1String("--jobs");
        // An option that takes no value refuses one given with "=", for example "--beside=yes".
        if (attached && !takesValue)
            return failure(QStringLiteral("The option %1 takes no value.").arg(arg));
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            parsed.help = true;
        } else if (takesValue) {
            const std::optional<QString> given = value();
            if (!given)
                return failure(QStringLiteral("The option %1 needs a value.").arg(arg));
            if (arg == QLatin1String("--width")) {
                // A repeated --width keeps the last value given.
                parsed.width = wholeNumber(*given, 1, conversion::LargestWidth);
                if (!parsed.width)
                    return failure(QStringLiteral("The width \"%1\" is not a whole number from 1 to %2.")
                                       .arg(*given)
                                       .arg(conversion::LargestWidth));
            } else if (arg == QLatin1String("--jobs")) {
                const std::optional<int> jobs = wholeNumber(*given, 1, kMostJobs);
                if (!jobs)
                    return failure(
                        QStringLiteral("The number of jobs \"%1\" is not a whole number from 1 to %2.").arg(*given).arg(kMostJobs));
                parsed.jobs = *jobs;
            } else if (given->isEmpty()) {
                return failure(QStringLiteral("The option %1 needs a name that is not empty.").arg(arg));
            } else if (arg == QLatin1String("--subfolder")) {
                if (!setOutput(batch::Output::Subfolder))
                    return failure(QStringLiteral("Give only one of --beside, --subfolder and --into."));
                parsed.subfolderName = *given;
            } else {
                if (!setOutput(batch::Output::IntoFolder))
                    return failure(QStringLiteral("Give only one of --beside, --subfolder and --into."));
                parsed.intoFolder = *given;
            }
        } else if (arg == QLatin1String("--beside")) {
            if (!setOutput(batch::Output::Beside))
                return failure(QStringLiteral("Give only one of --beside, --subfolder and --into."));
        } else if (arg == QLatin1String("--skip-smaller")) {
            parsed.skipSmaller = true;
        } else if (arg == QLatin1String("--recursive")) {
            parsed.recursive = true;
        } else if (arg == QLatin1String("--dry-run")) {
            parsed.dryRun = true;
        } else if (arg == QLatin1String("--quiet")) {
            parsed.quiet = true;
        } else if (arg == QLatin1String("--strip-location") || arg == QLatin1String("--strip-metadata")) {
            const jangraphics::Metadata metadata =
                arg == QLatin1String("--strip-location") ? jangraphics::WithoutLocation : jangraphics::ColourProfileOnly;
            if (parsed.metadata && *parsed.metadata != metadata)
                return failure(QStringLiteral("Give only one of --strip-location and --strip-metadata."));
            parsed.metadata = metadata;
        } else {
            // Covers every short option except -h, as well as misspelt long options.
            return failure(QStringLiteral("Unknown option \"%1\".").arg(arg));
        }
    }
    // Returned before the path check, so "convert --help" works on its own.
    if (parsed.help)
        return {parsed, {}};
    if (parsed.paths.isEmpty())
        return failure(QStringLiteral("Give at least one picture or folder to convert."));
    return {parsed, {}};
}

} // namespace convert
