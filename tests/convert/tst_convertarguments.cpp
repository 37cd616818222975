// The options of `skalvo convert`: each option, the values it takes and
// refuses, repeats, and options that exclude each other.

#include "ConvertArguments.h"

#include <QTest>

// Checks convert::parseConvertArguments against lists of command-line words. Some rows parse and
// read back one field each, other rows must be refused with a given message part, and subfolder
// names are checked both directly and through the parser.
class TestConvertArguments : public QObject {
    Q_OBJECT
private slots:
    void eachOption_data();
    void eachOption();
    void refused_data();
    void refused();
    void subfolderNames_data();
    void subfolderNames();
};

// A picture path at the end of every row but those about the paths.
void TestConvertArguments::eachOption_data()
{
    // Each row gives the words, the field to read back and the expected reading as text, so one
    // column can hold results of every type.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("field"); // what the row looks at
    QTest::addColumn<QString>("value"); // as text

    // "640 edge 0" means a width of 640 with longEdge false, and "edge 1" means the number is for
    // the long edge.
    QTest::newRow("width") << QStringList{"--width", "640", "p.jpg"} << "width" << "640 edge 0";
    QTest::newRow("width=") << QStringList{"--width=640", "p.jpg"} << "width" << "640 edge 0";
    // A single dash is taken like two for long option names.
    QTest::newRow("one dash") << QStringList{"-width", "640", "p.jpg"} << "width" << "640 edge 0";
    QTest::newRow("long edge") << QStringList{"--long-edge", "1024", "p.jpg"} << "width" << "1024 edge 1";
    // With no size given, width stays empty (read as "none"), so the settings' value is used.
    QTest::newRow("no size: the settings'") << QStringList{"p.jpg"} << "width" << "none edge 0";
    QTest::newRow("quality") << QStringList{"--quality", "92", "p.jpg"} << "quality" << "92";
    QTest::newRow("quality 1") << QStringList{"--quality=1", "p.jpg"} << "quality" << "1";
    // Quality falls back to 70 when not given, unlike width or output, which stay empty.
    QTest::newRow("quality by default") << QStringList{"p.jpg"} << "quality" << "70";
    QTest::newRow("beside") << QStringList{"--beside", "p.jpg"} << "output" << "beside";
    QTest::newRow("subfolder") << QStringList{"--subfolder", "klein", "p.jpg"} << "output" << "subfolder klein";
    QTest::newRow("subfolder with a space and umlaut") << QStringList{"--subfolder", "für web", "p.jpg"} << "output"
                                                       << "subfolder für web";
    QTest::newRow("into") << QStringList{"--into", "/srv/out", "p.jpg"} << "output" << "into /srv/out";
    QTest::newRow("no output: the settings'") << QStringList{"p.jpg"} << "output" << "none";
    // skipSmaller has three states: on, off, or empty when neither option is given.
    QTest::newRow("skip smaller") << QStringList{"--skip-smaller", "p.jpg"} << "skip" << "on";
    QTest::newRow("no skip smaller") << QStringList{"--no-skip-smaller", "p.jpg"} << "skip" << "off";
    QTest::newRow("skip: the settings'") << QStringList{"p.jpg"} << "skip" << "none";
    QTest::newRow("no clobber") << QStringList{"--no-clobber", "p.jpg"} << "flags" << "keep";
    QTest::newRow("recursive, dry run, quiet") << QStringList{"--recursive", "--dry-run", "--quiet", "p.jpg"} << "flags"
                                               << "recursive dry quiet";
    QTest::newRow("jobs") << QStringList{"--jobs", "3", "p.jpg"} << "jobs" << "3";
    QTest::newRow("strip location") << QStringList{"--strip-location", "p.jpg"} << "metadata"
                                    << QString::number(jangraphics::WithoutLocation);
    // Paths keep their order with options between them. "-" stays a path, and after "--" every
    // word is a path, even "--width".
    QTest::newRow("paths in order, - and after --")
        << QStringList{"b", "--beside", "-", "--", "--width", "a"} << "paths" << "b|-|--width|a";
    // The short forms -w, -r, -n, -q and -j stand for width, recursive, dry run, quiet and jobs.
    QTest::newRow("short forms") << QStringList{"-w", "800", "-r", "-n", "-q", "-j", "2", "p.jpg"} << "short"
                                 << "800 edge 0 recursive dry quiet jobs 2";
    QTest::newRow("short long edge") << QStringList{"-l", "2048", "p.jpg"} << "width" << "2048 edge 1";
    // K and M count in 1024s and either letter case is taken: 500 * 1024 = 512000 and 2 * 1048576
    // = 2097152. A plain number is bytes.
    QTest::newRow("max bytes in K") << QStringList{"--max-bytes", "500K", "p.jpg"} << "maxBytes" << "512000";
    QTest::newRow("max bytes in m") << QStringList{"--max-bytes=2m", "p.jpg"} << "maxBytes" << "2097152";
    QTest::newRow("max bytes in bytes") << QStringList{"--max-bytes", "99999", "p.jpg"} << "maxBytes" << "99999";
    // A value of 0 stands for no limit.
    QTest::newRow("no limit by default") << QStringList{"p.jpg"} << "maxBytes" << "0";
    // A list of files can take the place of any PATH. Here "-" names the list and -0 makes it
    // null-separated; without -0 it is read in lines.
    QTest::newRow("a list and no PATH") << QStringList{"--files-from", "-", "-0"} << "list" << "- null";
    QTest::newRow("a list after the PATHs") << QStringList{"--files-from=list", "a"} << "list" << "list lines";
    QTest::newRow("json and dates") << QStringList{"--json", "--keep-dates", "p.jpg"} << "flags" << "json dates";
    // --help is honoured even beside an unknown option that would otherwise be refused. Likewise
    // --version is honoured beside a width of 0.
    QTest::newRow("help wins over an error") << QStringList{"--fast", "--help"} << "help" << "help";
    QTest::newRow("-h") << QStringList{"-h"} << "help" << "help";
    QTest::newRow("version") << QStringList{"--version", "--width", "0"} << "help" << "version";
}

void TestConvertArguments::eachOption()
{
    QFETCH(QStringList, args);
    QFETCH(QString, field);
    QFETCH(QString, value);

    const convert::ParsedArguments parsed = convert::parseConvertArguments(args);

    // When a row that should parse is refused, QVERIFY2 prints the parser's error.
    QVERIFY2(parsed.arguments, qPrintable(parsed.error));
    const convert::ConvertArguments &a = *parsed.arguments;
    QString got;
    if (field == "width") {
        got = (a.width ? QString::number(*a.width) : QString("none")) + " edge " + QString::number(a.longEdge);
    } else if (field == "quality") {
        got = QString::number(a.quality);
    } else if (field == "output") {
        // An empty output means none was chosen. Otherwise the kind decides whether the subfolder
        // name or the target folder is shown.
        if (!a.output)
            got = "none";
        else if (*a.output == batch::Output::Beside)
            got = "beside";
        else if (*a.output == batch::Output::Subfolder)
            got = "subfolder " + a.subfolderName;
        else
            got = "into " + a.intoFolder;
    } else if (field == "skip") {
        got = a.skipSmaller ? (*a.skipSmaller ? "on" : "off") : "none";
    } else if (field == "flags") {
        QStringList flags;
        if (a.keepExisting)
            flags << "keep";
        if (a.recursive)
            flags << "recursive";
        if (a.dryRun)
            flags << "dry";
        if (a.quiet)
            flags << "quiet";
        if (a.json)
            flags << "json";
        if (a.keepDates)
            flags << "dates";
        got = flags.join(' ');
    } else if (field == "short") {
        // The short-forms row packs several fields into one reading so they are checked together.
        // An empty width reads as 0 here.
        got = QString::number(a.width.value_or(0)) + " edge " + QString::number(a.longEdge)
              + (a.recursive ? " recursive" : "") + (a.dryRun ? " dry" : "") + (a.quiet ? " quiet" : "")
              + " jobs " + QString::number(a.jobs);
    } else if (field == "maxBytes") {
        got = QString::number(a.maxBytes);
    } else if (field == "list") {
        got = a.filesFrom + (a.nullSeparated ? " null" : " lines");
    } else if (field == "jobs") {
        got = QString::number(a.jobs);
    } else if (field == "metadata") {
        got = a.metadata ? QString::number(*a.metadata) : "none";
    } else if (field == "paths") {
        got = a.paths.join('|');
    } else if (field == "help") {
        // In this reading, help outranks version.
        got = a.help ? "help" : a.version ? "version" : "neither";
    }
    QCOMPARE(got, value);
}

void TestConvertArguments::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("unknown option") << QStringList{"--fast", "p.jpg"} << "Unknown option \"--fast\"";
    QTest::newRow("unknown option, one dash") << QStringList{"-fast", "p.jpg"} << "Unknown option \"-fast\"";
    QTest::newRow("no path") << QStringList{"--width", "5"} << "at least one picture or folder";
    QTest::newRow("value missing") << QStringList{"p.jpg", "--width"} << "--width";
    // A flag takes no value, so "--beside=yes" is refused and the message names the flag.
    QTest::newRow("value on a flag") << QStringList{"--beside=yes", "p.jpg"} << "--beside";
    QTest::newRow("width twice") << QStringList{"--width", "100", "--width", "200", "p.jpg"}
                                 << "The option --width is given more than once.";
    // A repeat is refused even when both values agree, and flags are refused when repeated too.
    QTest::newRow("width twice, the same") << QStringList{"--width=100", "--width", "100", "p.jpg"} << "more than once";
    QTest::newRow("a flag twice") << QStringList{"--recursive", "--recursive", "p.jpg"} << "--recursive is given more";
    QTest::newRow("no clobber twice") << QStringList{"--no-clobber", "--no-clobber", "p.jpg"} << "--no-clobber is given";
    // Widths must be whole numbers from 1 to 65500. A leading sign or a decimal part is refused
    // just like a value out of range.
    QTest::newRow("width 0") << QStringList{"--width", "0", "p.jpg"} << "The width \"0\" is not a whole number from 1 to 65500.";
    QTest::newRow("width over the largest") << QStringList{"--width", "65501", "p.jpg"} << "\"65501\"";
    QTest::newRow("width with a sign") << QStringList{"--width", "+5", "p.jpg"} << "\"+5\"";
    QTest::newRow("width not whole") << QStringList{"--width", "5.5", "p.jpg"} << "\"5.5\"";
    QTest::newRow("long edge 0") << QStringList{"--long-edge", "0", "p.jpg"} << "The long edge \"0\"";
    QTest::newRow("width and long edge") << QStringList{"--width", "5", "--long-edge", "5", "p.jpg"}
                                         << "only one of --width and --long-edge";
    QTest::newRow("quality 0") << QStringList{"--quality", "0", "p.jpg"} << "from 1 to 100";
    QTest::newRow("quality 101") << QStringList{"--quality", "101", "p.jpg"} << "\"101\"";
    // An empty value after "=" is refused, and the message quotes the empty value.
    QTest::newRow("quality empty") << QStringList{"--quality=", "p.jpg"} << "quality \"\"";
    QTest::newRow("two outputs") << QStringList{"--beside", "--into", "o", "p.jpg"} << "only one of --beside";
    QTest::newRow("into empty") << QStringList{"--into=", "p.jpg"} << "--into needs a folder name";
    // "." and ".." name no new folder, and a name holding "/" is refused.
    QTest::newRow("subfolder ..") << QStringList{"--subfolder", "..", "p.jpg"} << "names no new folder";
    QTest::newRow("subfolder path") << QStringList{"--subfolder", "../../escape", "p.jpg"} << "holds a \"/\"";
    QTest::newRow("skip and no skip") << QStringList{"--skip-smaller", "--no-skip-smaller", "p.jpg"}
                                      << "only one of --skip-smaller and --no-skip-smaller";
    // The two strip options exclude each other.
    QTest::newRow("both strip options") << QStringList{"--strip-location", "--strip-metadata", "p.jpg"} << "only one of";
    QTest::newRow("jobs 0") << QStringList{"--jobs=0", "p.jpg"} << "\"0\"";
    // Short flags are not split, so "-rn" is one unknown option and not -r plus -n.
    QTest::newRow("short forms do not run together") << QStringList{"-rn", "p.jpg"} << "Unknown option \"-rn\"";
    // The size must be a positive whole count with at most K or M after it. 0, fractions, G, a
    // unit alone, a sign and counts too large are refused.
    QTest::newRow("max bytes 0") << QStringList{"--max-bytes", "0", "p.jpg"} << "The size \"0\"";
    QTest::newRow("max bytes with a fraction") << QStringList{"--max-bytes", "1.5M", "p.jpg"} << "\"1.5M\"";
    QTest::newRow("max bytes in G") << QStringList{"--max-bytes", "1G", "p.jpg"} << "\"1G\"";
    QTest::newRow("max bytes, K alone") << QStringList{"--max-bytes", "K", "p.jpg"} << "\"K\"";
    QTest::newRow("max bytes, a sign") << QStringList{"--max-bytes", "+5", "p.jpg"} << "The size \"+5\"";
    QTest::newRow("max bytes too large") << QStringList{"--max-bytes", "99999999999999M", "p.jpg"} << "The size";
    QTest::newRow("a list without a name") << QStringList{"--files-from="} << "--files-from needs a file name";
    // -0 is accepted only together with --files-from.
    QTest::newRow("null without a list") << QStringList{"-0", "p.jpg"} << "--null goes with --files-from";
    QTest::newRow("a list twice") << QStringList{"--files-from", "a", "--files-from", "b"} << "more than once";
}

void TestConvertArguments::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, errorPart);

    const convert::ParsedArguments parsed = convert::parseConvertArguments(args);

    // A refused row must carry no arguments and an error message on a single line.
    QVERIFY(!parsed.arguments);
    QVERIFY2(parsed.error.contains(errorPart), qPrintable(parsed.error));
    QVERIFY2(!parsed.error.contains('\n'), qPrintable(parsed.error));
}

void TestConvertArguments::subfolderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    QTest::newRow("plain") << "small" << true;
    // Dots inside a name and a leading dot are allowed. Only the whole names "." and ".." are
    // refused.
    QTest::newRow("dots inside") << "a..b" << true;
    QTest::newRow("leading dot") << ".thumbs" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow(".") << "." << false;
    QTest::newRow("..") << ".." << false;
    QTest::newRow("two levels") << "a/b" << false;
    QTest::newRow("absolute") << "/tmp" << false;
    // Control characters are refused, both C0 ones such as newline, tab and escape and C1 ones
    // such as 0x85.
    QTest::newRow("newline") << "a\nb" << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("escape") << "a\x1b[31m" << false;
    QTest::newRow("C1 control") << QString("a") + QChar(0x85) << false;
}

void TestConvertArguments::subfolderNames()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    // An empty problem text means the name is taken. The parser must give the same answer for the
    // same name.
    QCOMPARE(convert::subfolderNameProblem(name).isEmpty(), taken);
    const convert::ParsedArguments parsed = convert::parseConvertArguments({"--subfolder", name, "p.jpg"});
    QCOMPARE(bool(parsed.arguments), taken);
}

QTEST_GUILESS_MAIN(TestConvertArguments)
#include "tst_convertarguments.moc"
