/*
 * Turns the words after `skalvo convert` into ConvertArguments or one usage error.
 * QCommandLineParser first splits them into options and paths; help and version answer at once,
 * and an unknown option is named the way the user typed it. Then six steps run in a fixed order,
 * each checking its own options and filling its part of the arguments, and the first error ends
 * the parse. wholeNumber and byteSize take numbers only within stated bounds, subfolderNameProblem
 * vets a subfolder name, and convertUsageText holds the help text.
 */
#include "ConvertArguments.h"

#include "ConversionRules.h"
#include "FilePath.h"

#include <QCommandLineParser>

#include <vector>

namespace convert {
namespace {

// The most pictures converted at once that --jobs takes.
constexpr int kMostJobs = 64;

// Reads a decimal whole number between lowest and highest, both included, or gives nothing; text
// toInt cannot read and a number outside the bounds both give nothing.
std::optional<int> wholeNumber(const QString &text, int lowest, int highest)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    // The plus test looks at the text, not the number. Example for --jobs, bounds 1 and 64: "8"
    // gives 8, "0" and "65" give nothing, and "+8" gives nothing.
    if (!ok || number < lowest || number > highest || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return number;
}

// The largest --max-bytes: far above any picture, far below what the sums overflow at.
constexpr qint64 kLargestByteSize = qint64(1) << 40;

// The options that exclude each other, as they are named in a message.
const QString kOneOutput = QStringLiteral("Give only one of --beside, --subfolder and --into.");

} // namespace

// Names an unknown option the way the user typed it, dashes included and any =value left off, so
// the message shows "--colour" rather than the parser's bare "colour". Only the first unknown name
// is looked for, since the message names one. Empty when the parser found none or no argument
// matches; the caller then falls back to the parser's own error text.
QString unknownOptionAsGiven(const QStringList &args, const QStringList &unknownNames)
{
    if (unknownNames.isEmpty())
        return QString();
    // args.mid(1) passes over the first entry, taken as the program's name. Everything after a
    // lone -- is a path, so the search stops there.
    for (const QString &arg : args.mid(1)) {
        if (arg == QLatin1String("--"))
            break;
        // Example: "--colour=red" gives the name "colour", and "-x" gives "x"; "---colour" also
        // gives "colour", since every leading dash goes.
        QString name = arg.section(QLatin1Char('='), 0, 0);
        while (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        // The argument must itself begin with a dash, so a path that happens to be called colour
        // is not taken for the option.
        if (arg.startsWith(QLatin1Char('-')) && name == unknownNames.first())
            return arg.section(QLatin1Char('='), 0, 0);
    }
    return QString();
}

// Reads --max-bytes: digits with an optional K (1,024) or M (1,048,576) after them, in any case,
// as a byte count above zero and at most kLargestByteSize. Example: "500K" gives 512,000 and "2m"
// gives 2,097,152; "K", "0", "1.5M", "-3" and "1G" give nothing.
std::optional<qint64> byteSize(const QString &text)
{
    QString digits = text;
    qint64 unit = 1;
    if (digits.endsWith(QLatin1Char('K'), Qt::CaseInsensitive))
        unit = 1024;
    else if (digits.endsWith(QLatin1Char('M'), Qt::CaseInsensitive))
        unit = 1024 * 1024;
    // Only one suffix letter is chopped, so "2MM" is left as "2M" and then fails the digit test.
    if (unit != 1)
        digits.chop(1);
    if (digits.isEmpty())
        return std::nullopt;
    // Each character must be an ASCII digit: this turns away signs, spaces and decimal points
    // before any number is read.
    for (const QChar character : digits) {
        if (character < QLatin1Char('0') || character > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok, 10);
    // Comparing with kLargestByteSize / unit keeps the product from overflowing: for M the largest
    // number is 1,048,576 (2^40 / 2^20), so "1048576M" passes and "1048577M" fails. A digit string
    // too long for qint64 makes toLongLong fail and is refused through ok.
    if (!ok || number <= 0 || number > kLargestByteSize / unit)
        return std::nullopt;
    return number * unit;
}

// The help for -h and --help. The forms it states (quality 1 to 100, sizes with K or M, only one
// output option, --null only with --files-from) are the ones the read steps below check, so a
// change to a check needs the same change here.
QString convertUsageText()
{
    return QStringLiteral(
        "Usage: skalvo convert [OPTION...] PATH...\n"
        "       skalvo convert [OPTION...] --files-from FILE [PATH...]\n"
        "Shrinks pictures to a new width, the height in proportion, and writes them as\n"
        "JPEG files, without a window. PATH is a picture or a folder. Pictures are\n"
        "JPEG, HEIC, HEIF, AVIF, PNG, WebP, TIFF, GIF and BMP files, known by their\n"
        "content; a folder gives its files named .jpg .jpeg .gif .bmp .heic .heif\n"
        ".hif .avif .png .webp .tif .tiff (any case), in the order the window's file\n"
        "list shows them.\n"
        "What is not given here comes from the settings that the window saves.\n"
        "Each option may be given once.\n"
        "\n"
        "Size:\n"
        "  -w, --width N      the new width in pixels, 1 to 65500\n"
        "  -l, --long-edge N  instead of --width: the longer side becomes N pixels\n"
        "                     (a portrait gets the height N)\n"
        "  --skip-smaller     leave out pictures narrower than the new width (with\n"
        "                     --long-edge: whose longer side is shorter than N)\n"
        "  --no-skip-smaller  convert those too, whatever the settings say\n"
        "  --quality Q        the JPEG quality, 1 to 100 (default 70, as the window)\n"
        "  --max-bytes SIZE   each output, metadata included, takes at most SIZE\n"
        "                     bytes (500K, 2M; K is 1,024 and M 1,048,576 bytes):\n"
        "                     the highest quality up to Q that fits; below quality\n"
        "                     30 the picture is made smaller instead, so the new\n"
        "                     width or long edge is then the most it gets. A picture\n"
        "                     that fits in no way (its metadata alone is larger)\n"
        "                     fails with the reason\n"
        "\n"
        "Where the results go (one of):\n"
        "  --beside           NAME_Resized.jpg beside each picture (NAME less its last\n"
        "                     four characters: a.jpeg gives a._Resized.jpg; NAME\n"
        "                     less its extension for the kinds the window does not\n"
        "                     list: IMG_1.heic gives IMG_1_Resized.jpg)\n"
        "  --subfolder NAME   into the subfolder NAME of each folder given (of the\n"
        "                     picture's folder for a picture), made when needed. NAME\n"
        "                     is one folder name: not empty, not . or .., no / and no\n"
        "                     control character. A link another user put at that\n"
        "                     name is refused\n"
        "  --into FOLDER      into FOLDER, made with its parents when missing\n"
        "  --no-clobber       keep an output that exists already; its picture counts\n"
        "                     as skipped\n"
        "Under --subfolder and --into each picture keeps its own name, so a .gif or\n"
        "a .bmp keeps its name and holds JPEG data, as the window writes it; a HEIC,\n"
        "HEIF, AVIF, PNG, WebP or TIFF picture gets its name with .jpg in place of\n"
        "its extension (IMG_1.heic gives IMG_1.jpg).\n"
        "\n"
        "Which pictures:\n"
        "  -r, --recursive    take the subfolders of each folder too; under --into and\n"
        "                     --subfolder the folder structure is kept. A link to a\n"
        "                     folder is never followed (a folder given as PATH is taken\n"
        "                     as given); a link to a picture is read when it is\n"
        "                     yours or its owner owns the picture too\n"
        "A folder never gives the outputs of the rule in force: under --beside the\n"
        "names ending in _Resized.jpg, under --subfolder that subfolder, under --into\n"
        "that folder where it lies in the tree; so the same command run twice converts\n"
        "the same pictures. Pictures given one by one are taken as given, and a\n"
        "picture given twice is converted once. The other files a folder holds are\n"
        "left alone and counted in the summary (the dry run names them).\n"
        "  --files-from FILE  take the PATHs from FILE too (- for standard input), one\n"
        "                     a line, after those of the command line; each is taken\n"
        "                     as a PATH given there. Empty lines are passed over\n"
        "  -0, --null         the PATHs of --files-from end in a NUL byte instead (as\n"
        "                     find -print0 writes them)\n"
        "\n"
        "Run:\n"
        "  -n, --dry-run      print what would be written where, with the sizes and\n"
        "                     \"replaces an existing file\" where one stands; write\n"
        "                     nothing and make no folder. It reads headers, not\n"
        "                     pixels: a picture damaged after its headers, a full\n"
        "                     disk, a scan limit met deep in a progressive JPEG or\n"
        "                     a folder the system refuses to make is found only by\n"
        "                     the real run\n"
        "  --keep-dates       give each output its picture's modification (and\n"
        "                     access) time, as cp -p does\n"
        "  --strip-location   leave out the location (GPS) entries of the metadata\n"
        "  --strip-metadata   leave out all metadata but the colour profile\n"
        "  -j, --jobs N       convert at most N pictures at once (default: one per core)\n"
        "  -q, --quiet        print only the failures, no progress and no summary\n"
        "  --json             on standard output one JSON object a line for each\n"
        "                     picture (source, destination, outcome, reason, sizes,\n"
        "                     bytes, quality, milliseconds), the summary last; no\n"
        "                     progress. A name that is not valid UTF-8 is shown\n"
        "                     escaped (\\xE4) and given whole, base64, in\n"
        "                     source_base64 or destination_base64\n"
        "  -h, --help         show this help and exit\n"
        "  --version          show the version and exit\n"
        "\n"
        "Each PATH or picture that fails is told on standard error, one line each, as\n"
        "\"PATH: reason\"; a missing PATH, a FIFO, device or socket, a folder that\n"
        "cannot be read or a path too long for the system is one such line, and the\n"
        "other PATHs still run. A picture whose name is not valid UTF-8 is converted\n"
        "under its own bytes (shown escaped, \\xE4); one below a folder whose name is\n"
        "not is refused. The last line on standard output is \"N converted, M failed,\n"
        "K skipped\" (\"dry run: N would be converted, M would fail, K skipped\"),\n"
        "then the bytes read and written and the other files left alone.\n"
        "The progress is shown on standard error when it is a terminal.\n"
        "Exit status: 0 when every picture was written or skipped, 1 when any failed\n"
        "(a dry run: would fail), 2 for a usage error.\n");
}

// Checks a --subfolder name and returns the first problem as one sentence, or empty text when the
// name may be used. The order decides which problem is told: an empty name is told as empty, and a
// name that is not valid UTF-8 is told as such before any character is looked at.
QString subfolderNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("The subfolder name is empty.");
    // Both name a folder that exists already, the folder itself or its parent, not a new
    // subfolder.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("The subfolder name \"%1\" names no new folder.").arg(name);
    // A slash would make the name a path through several folders; only one level is taken.
    if (name.contains(QLatin1Char('/')))
        return QStringLiteral("The subfolder name \"%1\" holds a \"/\": give one folder name.").arg(name);
    if (filepath::holdsStrayBytes(name))
        return QStringLiteral("The subfolder name is not valid UTF-8.");
    for (const QChar character : name) {
        // Other_Control is the Unicode Cc class, the C0 and C1 controls; the code is shown as four
        // hexadecimal digits, so a tab is told as U+0009.
        if (character.category() == QChar::Other_Control)
            return QStringLiteral("The subfolder name holds a control character (U+%1).")
                .arg(character.unicode(), 4, 16, QLatin1Char('0'));
    }
    return QString();
}

namespace {

// The options `skalvo convert` knows, as the parser takes them.
struct Options {
    // An option made with a value name (N, Q, NAME, FOLDER, SIZE, FILE) takes a value; the others
    // are switches. Where an option has two names the long one is last, and the messages take
    // names().constLast() to name it with two dashes.
    const QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")}};
    const QCommandLineOption version{QStringLiteral("version")};
    const QCommandLineOption width{QStringList{QStringLiteral("w"), QStringLiteral("width")}, QString(),
                                   QStringLiteral("N")};
    const QCommandLineOption longEdge{QStringList{QStringLiteral("l"), QStringLiteral("long-edge")}, QString(),
                                      QStringLiteral("N")};
    const QCommandLineOption quality{QStringLiteral("quality"), QString(), QStringLiteral("Q")};
    const QCommandLineOption beside{QStringLiteral("beside")};
    const QCommandLineOption subfolder{QStringLiteral("subfolder"), QString(), QStringLiteral("NAME")};
    const QCommandLineOption into{QStringLiteral("into"), QString(), QStringLiteral("FOLDER")};
    const QCommandLineOption skipSmaller{QStringLiteral("skip-smaller")};
    const QCommandLineOption noSkipSmaller{QStringLiteral("no-skip-smaller")};
    const QCommandLineOption noClobber{QStringLiteral("no-clobber")};
    const QCommandLineOption recursive{QStringList{QStringLiteral("r"), QStringLiteral("recursive")}};
    const QCommandLineOption dryRun{QStringList{QStringLiteral("n"), QStringLiteral("dry-run")}};
    const QCommandLineOption stripLocation{QStringLiteral("strip-location")};
    const QCommandLineOption stripMetadata{QStringLiteral("strip-metadata")};
    const QCommandLineOption jobs{QStringList{QStringLiteral("j"), QStringLiteral("jobs")}, QString(),
                                  QStringLiteral("N")};
    const QCommandLineOption quiet{QStringList{QStringLiteral("q"), QStringLiteral("quiet")}};
    const QCommandLineOption maxBytes{QStringLiteral("max-bytes"), QString(), QStringLiteral("SIZE")};
    const QCommandLineOption filesFrom{QStringLiteral("files-from"), QString(), QStringLiteral("FILE")};
    const QCommandLineOption null{QStringList{QStringLiteral("0"), QStringLiteral("null")}};
    const QCommandLineOption json{QStringLiteral("json")};
    const QCommandLineOption keepDates{QStringLiteral("keep-dates")};

    // In this order an option given twice is looked for.
    std::vector<const QCommandLineOption *> all() const
    {
        // The same list adds the options to the parser, so every option the parser knows is also
        // counted by eachOptionOnce; an option left out here is neither parsed nor counted.
        return {&help,        &version,       &width,     &longEdge,      &quality,       &beside,
                &subfolder,   &into,          &skipSmaller, &noSkipSmaller, &noClobber,   &recursive,
                &dryRun,      &stripLocation, &stripMetadata, &jobs,        &quiet,         &maxBytes,
                &filesFrom,   &null,          &json,      &keepDates};
    }
};

// Each step below reads its options into arguments and returns the usage
// error, or an empty text; they run in this order, so the first error in it
// is the one told.

// Every option at most once: a second value would otherwise be dropped unseen.
QString eachOptionOnce(const QCommandLineParser &parser, const Options &options, ConvertArguments &)
{
    // optionNames() holds one entry per occurrence, under the name as typed, so the counts of all
    // of an option's names are summed: "-w 5 --width 6" counts 2. Example: "-q -q" counts 2 and is
    // refused with a message naming --quiet.
    const QStringList found = parser.optionNames();
    for (const QCommandLineOption *option : options.all()) {
        qsizetype times = 0;
        for (const QString &name : option->names())
            times += found.count(name);
        if (times > 1)
            return QStringLiteral("The option --%1 is given more than once.").arg(option->names().constLast());
    }
    return QString();
}

// --width or --long-edge, and --quality.
QString readSize(const QCommandLineParser &parser, const Options &options, ConvertArguments &arguments)
{
    // Checked before either value is read, so "-w 0 -l 10" is told as two sizes given, not as a
    // bad width.
    if (parser.isSet(options.width) && parser.isSet(options.longEdge))
        return QStringLiteral("Give only one of --width and --long-edge.");
    // At most one of the two is set here. arguments.width takes its number either way and longEdge
    // records which meaning it has, so "-l 1200" gives width 1200 with longEdge true; a number
    // that fails leaves width empty before the message is returned.
    for (const QCommandLineOption *size : {&options.width, &options.longEdge}) {
        if (!parser.isSet(*size))
            continue;
        const QString given = parser.value(*size);
        arguments.width = wholeNumber(given, 1, batch::LargestWidth);
        arguments.longEdge = size == &options.longEdge;
        if (!arguments.width)
            return QStringLiteral("The %1 \"%2\" is not a whole number from 1 to %3.")
                .arg(size == &options.width ? QStringLiteral("width") : QStringLiteral("long edge"), given,
                     QString::number(batch::LargestWidth));
    }
    // Quality is written only when given; otherwise arguments.quality keeps the value
    // ConvertArguments starts with.
    if (parser.isSet(options.quality)) {
        const std::optional<int> number = wholeNumber(parser.value(options.quality), 1, 100);
        if (!number)
            return QStringLiteral("The quality \"%1\" is not a whole number from 1 to 100.")
                .arg(parser.value(options.quality));
        arguments.quality = *number;
    }
    return QString();
}

// One of --beside, --subfolder and --into.
QString readOutput(const QCommandLineParser &parser, const Options &options, ConvertArguments &arguments)
{
    // Each isSet counts as 1, so two or three output options are refused before any value is read.
    // With none given, output keeps the value ConvertArguments starts with.
    if (int(parser.isSet(options.beside)) + int(parser.isSet(options.subfolder)) + int(parser.isSet(options.into)) > 1)
        return kOneOutput;
    if (parser.isSet(options.beside)) {
        arguments.output = batch::Output::Beside;
    } else if (parser.isSet(options.subfolder)) {
        arguments.output = batch::Output::Subfolder;
        // The name is stored before it is checked; a problem fails the whole parse, and the
        // failure carries no arguments, so the stored name goes unused.
        arguments.subfolderName = parser.value(options.subfolder);
        if (const QString problem = subfolderNameProblem(arguments.subfolderName); !problem.isEmpty())
            return problem;
    } else if (parser.isSet(options.into)) {
        arguments.output = batch::Output::IntoFolder;
        arguments.intoFolder = parser.value(options.into);
        // subfolderNameProblem never sees this value, so the empty folder name is refused here on
        // its own.
        if (arguments.intoFolder.isEmpty())
            return QStringLiteral("The option --into needs a folder name that is not empty.");
        // Output folders are made and checked through Qt, which cannot name it.
        if (filepath::holdsStrayBytes(arguments.intoFolder))
            return QStringLiteral("The name of the folder of --into is not valid UTF-8.");
    }
    return QString();
}

// --skip-smaller or --no-skip-smaller, and --strip-location or --strip-metadata.
QString readLeftOut(const QCommandLineParser &parser, const Options &options, ConvertArguments &arguments)
{
    // The switches are read as pairs that exclude each other. skipSmaller is written only when one
    // of its pair is given, so with neither it keeps its starting value; --no-skip-smaller writes
    // false.
    if (parser.isSet(options.skipSmaller) && parser.isSet(options.noSkipSmaller))
        return QStringLiteral("Give only one of --skip-smaller and --no-skip-smaller.");
    if (parser.isSet(options.skipSmaller) || parser.isSet(options.noSkipSmaller))
        arguments.skipSmaller = parser.isSet(options.skipSmaller);
    if (parser.isSet(options.stripLocation) && parser.isSet(options.stripMetadata))
        return QStringLiteral("Give only one of --strip-location and --strip-metadata.");
    // metadata, likewise, is written only by the one strip option given.
    if (parser.isSet(options.stripLocation))
        arguments.metadata = jangraphics::WithoutLocation;
    if (parser.isSet(options.stripMetadata))
        arguments.metadata = jangraphics::ColourProfileOnly;
    return QString();
}

// --jobs and --max-bytes.
QString readLimits(const QCommandLineParser &parser, const Options &options, ConvertArguments &arguments)
{
    if (parser.isSet(options.jobs)) {
        // Jobs run from 1 to kMostJobs, 64; "0" or "100" is refused with that range in the
        // message.
        const std::optional<int> number = wholeNumber(parser.value(options.jobs), 1, kMostJobs);
        if (!number)
            return QStringLiteral("The number of jobs \"%1\" is not a whole number from 1 to %2.")
                .arg(parser.value(options.jobs), QString::number(kMostJobs));
        arguments.jobs = *number;
    }
    if (parser.isSet(options.maxBytes)) {
        // byteSize gives nothing for any text it cannot take, and the message then shows the text
        // as given beside the forms taken.
        const std::optional<qint64> size = byteSize(parser.value(options.maxBytes));
        if (!size)
            return QStringLiteral("The size \"%1\" is not a number of bytes above 0, alone or with K or M "
                                  "after it (500K, 2M).")
                .arg(parser.value(options.maxBytes));
        arguments.maxBytes = *size;
    }
    return QString();
}

// The options without a value, the paths and --files-from with --null: at
// least one path comes from them.
QString readRunAndPaths(const QCommandLineParser &parser, const Options &options, ConvertArguments &arguments)
{
    if (parser.isSet(options.filesFrom)) {
        // The file name is kept as given, - included; the file is not opened here.
        arguments.filesFrom = parser.value(options.filesFrom);
        if (arguments.filesFrom.isEmpty())
            return QStringLiteral("The option --files-from needs a file name that is not empty (- for "
                                  "standard input).");
    }
    // --null only changes how the --files-from file is split, so without --files-from it is a
    // usage error.
    if (parser.isSet(options.null) && !parser.isSet(options.filesFrom))
        return QStringLiteral("The option --null goes with --files-from.");
    arguments.nullSeparated = parser.isSet(options.null);
    arguments.json = parser.isSet(options.json);
    arguments.keepDates = parser.isSet(options.keepDates);
    arguments.keepExisting = parser.isSet(options.noClobber);
    arguments.recursive = parser.isSet(options.recursive);
    arguments.dryRun = parser.isSet(options.dryRun);
    arguments.quiet = parser.isSet(options.quiet);
    // The positional arguments are what remains after the options, including everything after a
    // lone --.
    arguments.paths = parser.positionalArguments();
    // --files-from alone passes this check: whether its file holds any path is known only once it
    // is read.
    if (arguments.paths.isEmpty() && arguments.filesFrom.isEmpty())
        return QStringLiteral("Give at least one picture or folder to convert.");
    return QString();
}

} // namespace

// Parses the arguments that follow `convert`, without a program name, into ConvertArguments or an
// error text; on return exactly one of the two is filled.
ParsedArguments parseConvertArguments(const QStringList &args)
{
    // A failure carries the error and no arguments at all.
    const auto failure = [](const QString &error) { return ParsedArguments{std::nullopt, error}; };
    const Options options;
    QCommandLineParser parser;
    // "-width" is --width, not -w -i -d -t -h; so short forms stand alone
    // ("-r -n", "-j 4").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Every option in Options::all is added, so the parser knows each name the steps later ask
    // about.
    for (const QCommandLineOption *option : options.all())
        parser.addOption(*option);
    // The parser takes the program's name first.
    const bool parsed = parser.parse(QStringList{QStringLiteral("skalvo convert")} + args);

    ConvertArguments arguments;
    // Help and version answer whatever else is wrong, as most tools do.
    arguments.help = parser.isSet(options.help);
    arguments.version = parser.isSet(options.version);
    if (arguments.help || arguments.version)
        return {arguments, {}};
    // An unknown option is told by its name as typed; any other parse failure, such as a missing
    // value after --width, is told by the parser's own text.
    if (!parsed) {
        // unknownOptionAsGiven skips the first entry, so an empty text goes in front of args to
        // keep every argument in the search.
        const QString unknown = unknownOptionAsGiven(QStringList{QString()} + args, parser.unknownOptionNames());
        return failure(unknown.isEmpty() ? parser.errorText() : QStringLiteral("Unknown option \"%1\".").arg(unknown));
    }

    using Step = QString (*)(const QCommandLineParser &, const Options &, ConvertArguments &);
    // The steps share arguments, each filling its own fields, and the first non-empty error ends
    // the parse. Example: "--jobs 0 --beside --into out" is told as too many output options,
    // because readOutput runs before readLimits.
    for (const Step step : {eachOptionOnce, readSize, readOutput, readLeftOut, readLimits, readRunAndPaths}) {
        if (const QString error = step(parser, options, arguments); !error.isEmpty())
            return failure(error);
    }
    return {arguments, {}};
}

} // namespace convert
