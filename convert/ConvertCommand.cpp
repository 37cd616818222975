#include "ConvertCommand.h"

#include "BatchEngine.h"
#include "ConversionRules.h"
#include "ConvertArguments.h"
#include "ConvertSources.h"
#include "FilePath.h"
#include "FilesFrom.h"
#include "JsonLines.h"
#include "OutputRule.h"
#include "RunOptions.h"
#include "Settings.h"
#include "com/Automation.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <filesystem>
#include <climits>
#include <algorithm>
#include <functional>
#include <optional>
#include <system_error>

namespace convert {
namespace {

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// The engine's and the component's sentences name the picture (as shown);
// the line names it first, so it is said once: the sentence's mention of it
// is left out of the line.
QString reasonWithoutPath(QString reason, const QString &source)
{
    const QString quoted = QLatin1Char('"') + source + QLatin1Char('"');
    reason.replace(QLatin1Char(' ') + quoted, QString());
    reason.replace(quoted + QLatin1Char(' '), QString());
    if (reason.startsWith(source + QLatin1String(": ")))
        reason.remove(0, source.size() + 2);
    return oneLine(reason);
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// An amount of bytes as people read it: units of 1,024, as --max-bytes takes them.
QString bytesText(qint64 bytes)
{
    const auto unit = [bytes](qint64 size, const char *name) {
        const double amount = double(bytes) / double(size);
        return (amount < 10 ? QString::number(amount, 'f', 1) : QString::number(qRound64(amount)))
               + QLatin1Char(' ') + QLatin1String(name);
    };
    if (bytes >= (qint64(1) << 30))
        return unit(qint64(1) << 30, "GB");
    if (bytes >= (qint64(1) << 20))
        return unit(qint64(1) << 20, "MB");
    if (bytes >= 1024)
        return unit(1024, "KB");
    return QStringLiteral("%1 bytes").arg(bytes);
}

// Tells each picture on the terminal as the engine tells it.
class TerminalReport : public batch::Listener {
public:
    // With --json, out gets the JSON lines alone: no plan, no summary line, no progress.
    TerminalReport(QTextStream &out, QTextStream &err, bool progress, const ConvertArguments &arguments)
        : m_out(out), m_err(err), m_progress(progress && !arguments.quiet && !arguments.json),
          m_quiet(arguments.quiet), m_dryRun(arguments.dryRun), m_longEdge(arguments.longEdge),
          m_json(arguments.json), m_maxBytes(arguments.maxBytes), m_keepDates(arguments.keepDates)
    {
    }

    // What the folders held besides pictures; the dry run names each, after its pictures.
    void otherFiles(qint64 count, QStringList names)
    {
        m_otherFiles = count;
        m_otherFileNames = std::move(names);
    }

    std::function<void()> onEnded;
    int exitStatus() const { return m_failed > 0 || m_folderUnusable ? FailureStatus : 0; }

    // A path or picture refused before the run; it counts as failed.
    void refused(const Refusal &refusal)
    {
        line(m_err, refusal.path + QStringLiteral(": ") + oneLine(refusal.reason));
        if (m_json)
            json(refusalLine(refusal, m_dryRun));
        ++m_refused;
    }

    // The output folder cannot be made: no picture of the run can be written.
    void outputFolderUnusable(const QString &text)
    {
        line(m_err, text);
        m_folderUnusable = true;
    }

    void tell(const batch::Told &told, const batch::Counts &counts) override
    {
        using Kind = batch::Told::Kind;
        const QString shown = told.picture.source().shown();
        if (told.kind == Kind::Converted) {
            m_bytesIn += std::max<qint64>(0, told.bytesIn);
            m_bytesOut += std::max<qint64>(0, told.bytesOut);
        }
        if (m_json) {
            json(pictureLine(told, reasonFor(told, shown), m_dryRun));
            if (told.kind == Kind::Converted || told.kind == Kind::LeftOut)
                return;
        }
        switch (told.kind) {
        case Kind::Converted:
            if (m_dryRun)
                // One pass, so that a "%3" in a name stays as it is.
                line(m_out, QStringLiteral("%1 -> %2 (%3 -> %4%5)%6%7")
                                .arg(shown, told.destination.shown(), sizeText(told.sourceSize),
                                     sizeText(told.newSize),
                                     m_maxBytes > 0 ? QStringLiteral(" or smaller, at most %1").arg(limitText())
                                                    : QString(),
                                     told.replacesExisting ? QStringLiteral(", replaces an existing file") : QString(),
                                     m_keepDates ? QStringLiteral(", dated as the picture") : QString()));
            else if (m_maxBytes > 0 && !m_quiet)
                line(m_out, QStringLiteral("%1 -> %2 (%3 -> %4, quality %5, %6%7)")
                                .arg(shown, told.destination.shown(), sizeText(told.sourceSize),
                                     sizeText(told.writtenSize), QString::number(told.quality),
                                     bytesText(told.bytesOut), noteText(told)));
            else if (!told.note.isEmpty() && !m_quiet)
                // A plain run tells a converted picture only when something of it was left out.
                line(m_out, QStringLiteral("%1 -> %2 (%3 -> %4%5)")
                                .arg(shown, told.destination.shown(), sizeText(told.sourceSize),
                                     sizeText(told.writtenSize), noteText(told)));
            break;
        case Kind::LeftOut:
            if (m_dryRun && told.leftOutBecause == batch::Told::LeftOutBecause::OutputExists)
                line(m_out, QStringLiteral("%1: skipped (%2 exists already)").arg(shown, told.destination.shown()));
            else if (m_dryRun)
                line(m_out, QStringLiteral("%1: skipped (%2, %3)")
                                .arg(shown, sizeText(told.sourceSize),
                                     m_longEdge ? QStringLiteral("its long edge is shorter than the new one")
                                                : QStringLiteral("narrower than the new width")));
            break;
        case Kind::NoFolderChosen:
            line(m_err, shown + QStringLiteral(": no output folder has been chosen."));
            break;
        case Kind::OutputFolderUnusable:
        case Kind::Failed:
        case Kind::Raised:
        case Kind::WouldReplaceSource:
            line(m_err, shown + QStringLiteral(": ") + reasonWithoutPath(told.reason, shown));
            break;
        }
        if (m_progress) {
            m_err << QStringLiteral("\r\033[K[%1/%2] %3").arg(counts.told).arg(counts.total).arg(told.picture.name.shown());
            m_err.flush();
            m_progressShown = true;
        }
    }

    void ended(batch::End, const batch::Counts &counts) override
    {
        clearProgress();
        // Pictures that a failure left unreached were not written either.
        m_failed = m_refused + counts.failed + (counts.total - counts.told);
        for (const QString &name : std::as_const(m_otherFileNames)) {
            if (m_json)
                json(otherFileLine(name));
            else if (!m_quiet)
                line(m_out, name + QStringLiteral(": left alone (not a picture Skalvo reads)"));
        }
        if (m_json) {
            json(summaryLine(
                {counts.converted, m_failed, counts.leftOut, m_otherFiles, m_bytesIn, m_bytesOut, m_dryRun}));
        } else if (!m_quiet) {
            QString summary = m_dryRun ? QStringLiteral("dry run: %1 would be converted, %2 would fail, %3 skipped")
                                             .arg(counts.converted)
                                             .arg(m_failed)
                                             .arg(counts.leftOut)
                                       : QStringLiteral("%1 converted, %2 failed, %3 skipped")
                                             .arg(counts.converted)
                                             .arg(m_failed)
                                             .arg(counts.leftOut);
            if (counts.converted > 0 && m_dryRun)
                summary += QStringLiteral(", %1 to read").arg(bytesText(m_bytesIn));
            else if (counts.converted > 0)
                summary += QStringLiteral(", %1 \u2192 %2").arg(bytesText(m_bytesIn), bytesText(m_bytesOut));
            if (m_otherFiles > 0)
                summary += m_otherFiles == 1 ? QStringLiteral(", 1 other file left alone")
                                             : QStringLiteral(", %1 other files left alone").arg(m_otherFiles);
            line(m_out, summary);
        }
        if (onEnded)
            onEnded();
    }

private:
    QString limitText() const { return bytesText(m_maxBytes); }
    static QString noteText(const batch::Told &told)
    {
        return told.note.isEmpty() ? QString() : QStringLiteral(", ") + told.note;
    }

    // The reason of a picture that failed, as its line on the terminal gives it.
    static QString reasonFor(const batch::Told &told, const QString &shown)
    {
        using Kind = batch::Told::Kind;
        switch (told.kind) {
        case Kind::NoFolderChosen: return QStringLiteral("no output folder has been chosen.");
        case Kind::OutputFolderUnusable:
        case Kind::Failed:
        case Kind::Raised:
        case Kind::WouldReplaceSource: return reasonWithoutPath(told.reason, shown);
        case Kind::LeftOut:
            return told.leftOutBecause == batch::Told::LeftOutBecause::OutputExists
                       ? QStringLiteral("the output exists already")
                       : QStringLiteral("smaller than the new size");
        case Kind::Converted: break;
        }
        return QString();
    }

    void json(const QByteArray &text)
    {
        m_out << QString::fromUtf8(text);
        m_out.flush();
    }

    void line(QTextStream &stream, const QString &text)
    {
        clearProgress();
        stream << text << '\n';
        stream.flush();
    }

    void clearProgress()
    {
        if (!m_progressShown)
            return;
        m_err << "\r\033[K";
        m_err.flush();
        m_progressShown = false;
    }

    QTextStream &m_out;
    QTextStream &m_err;
    const bool m_progress;
    const bool m_quiet;
    const bool m_dryRun;
    const bool m_longEdge;
    const bool m_json;
    const qint64 m_maxBytes;
    const bool m_keepDates;
    qint64 m_otherFiles = 0;
    QStringList m_otherFileNames;
    qint64 m_bytesIn = 0;
    qint64 m_bytesOut = 0;
    bool m_progressShown = false;
    qint32 m_refused = 0;
    qint32 m_failed = 0;
    bool m_folderUnusable = false;
};

struct RulesOrError {
    batch::Rules rules;
    QString error;
};

// The options given, the rest as the window reads them from the settings.
RulesOrError rulesFor(const ConvertArguments &arguments)
{
    const Settings settings = Settings::load();
    const batch::RunOptions saved = batch::applySettings(batch::RunOptions::asCreated(), settings);
    batch::Rules rules;
    rules.dryRun = arguments.dryRun;
    rules.skipSmaller = arguments.skipSmaller.value_or(saved.skipsSmaller());
    rules.keepExisting = arguments.keepExisting;
    rules.quality = arguments.quality;
    rules.maxBytes = arguments.maxBytes;
    rules.longEdge = arguments.longEdge;
    rules.asksNotes = true;
    if (arguments.width) {
        rules.width = *arguments.width;
    } else {
        const std::optional<qint32> width = batch::parseWidth(settings.new_picture_width);
        if (!width || *width <= 0 || *width > batch::LargestWidth)
            return {{}, QStringLiteral("The settings give no usable width (\"%1\"); give --width N or --long-edge N.")
                            .arg(settings.new_picture_width)};
        rules.width = *width;
    }
    rules.output = arguments.output ? *arguments.output : batch::outputRule(saved.output);
    const QString subfolderName = arguments.output ? arguments.subfolderName : saved.subfolderName;
    const QString intoFolder = arguments.output ? arguments.intoFolder : saved.customFolder;
    rules.subfolderName = filepath::Path::fromText(subfolderName);
    if (rules.output == batch::Output::Subfolder) {
        // The saved name is held to the rule of --subfolder too: "..", "a/b" or
        // an empty name would write outside the folder or over the pictures.
        if (const QString problem = subfolderNameProblem(subfolderName); !problem.isEmpty())
            return {{}, QStringLiteral("The settings choose a subfolder: %1 Give --subfolder NAME, --beside or --into "
                                       "FOLDER.")
                            .arg(problem)};
    }
    if (rules.output == batch::Output::IntoFolder && intoFolder.isEmpty())
        return {{}, QStringLiteral("The settings choose an output folder but name none; give --into FOLDER, "
                                   "--beside or --subfolder NAME.")};
    // Typed input: made absolute and clean as a person reads it, then bytes.
    if (!intoFolder.isEmpty())
        rules.intoFolder = filepath::Path::fromText(QDir::cleanPath(QFileInfo(intoFolder).absoluteFilePath()));
    return {rules, {}};
}

int usageError(QTextStream &err, const QString &error)
{
    err << "skalvo convert: " << oneLine(error) << '\n' << TryHelpLine << '\n';
    err.flush();
    return UsageErrorStatus;
}

enum class FolderMade { Ready, NotAFolder, Failed };

// The folder of --into, made with its parents when missing (not in a dry
// run, which makes nothing). why: the system's reason when it failed.
FolderMade makeIntoFolder(const filepath::Path &folder, bool dryRun, QString &why)
{
    std::error_code error;
    const std::filesystem::path native(folder.native().toStdString());
    const auto status = std::filesystem::status(native, error);
    if (std::filesystem::is_directory(status))
        return FolderMade::Ready;
    if (std::filesystem::exists(status))
        return FolderMade::NotAFolder;
    if (dryRun) {
        // A name longer than a folder's name may be fails the real run's
        // making, and a file where it would make a folder fails it there:
        // the same outcomes here. Whether the rest can be made only making them tells.
        for (const std::filesystem::path &name : native) {
            if (name.native().size() > NAME_MAX) {
                why = QString::fromStdString(std::make_error_code(std::errc::filename_too_long).message());
                return FolderMade::Failed;
            }
        }
        for (std::filesystem::path above = native.parent_path(); !above.empty(); above = above.parent_path()) {
            const auto aboveStatus = std::filesystem::status(above, error);
            if (std::filesystem::is_directory(aboveStatus))
                break;
            if (std::filesystem::exists(aboveStatus))
                return FolderMade::NotAFolder;
            if (above == above.root_path())
                break;
        }
        return FolderMade::Ready;
    }
    std::filesystem::create_directories(native, error);
    if (!error && std::filesystem::is_directory(native, error))
        return FolderMade::Ready;
    if (error == std::errc::not_a_directory || error == std::errc::file_exists)
        return FolderMade::NotAFolder;
    why = QString::fromStdString(error.message());
    return FolderMade::Failed;
}

// Nobody answers a window here: a message the component shows is written to
// the error stream instead, and a dialog is refused at once. No widget is
// touched, so the command runs without a display and links no widget library.
class StreamDialogs : public com::IHostDialogs {
public:
    void writeTo(QTextStream &err) { m_err = &err; }

    void showMessage(QWidget *, const QString &title, const QString &text, com::MessageIcon) override
    {
        *m_err << "skalvo convert: " << title << ": " << oneLine(text) << '\n';
        m_err->flush();
    }

    int execModal(QDialog &) override { return 0; } // QDialog::Rejected

private:
    QTextStream *m_err = nullptr;
};

// A component library keeps the dialogs it was handed, so they live as long as the program.
void answerDialogsOn(QTextStream &err)
{
    static StreamDialogs dialogs;
    dialogs.writeTo(err);
    com::installHostDialogs(&dialogs);
}

} // namespace

int runConvertCommand(const QStringList &args, QTextStream &out, QTextStream &err, bool errIsTerminal,
                      const batch::ComponentFactory &createComponent)
{
    const ParsedArguments parsed = parseConvertArguments(args);
    if (!parsed.arguments)
        return usageError(err, parsed.error);
    const ConvertArguments &arguments = *parsed.arguments;
    if (arguments.help) {
        out << convertUsageText();
        out.flush();
        return 0;
    }
    if (arguments.version) {
        out << "Skalvo " SKALVO_VERSION "\n";
        out.flush();
        return 0;
    }
    const RulesOrError rules = rulesFor(arguments);
    if (!rules.error.isEmpty())
        return usageError(err, rules.error);
    QString whyNoFolder;
    if (rules.rules.output == batch::Output::IntoFolder) {
        switch (makeIntoFolder(rules.rules.intoFolder, rules.rules.dryRun, whyNoFolder)) {
        case FolderMade::Ready:
        case FolderMade::Failed:
            break;
        case FolderMade::NotAFolder:
            return usageError(err, QStringLiteral("The output folder \"%1\" is not a folder.")
                                       .arg(rules.rules.intoFolder.shown()));
        }
    }
    const SourceWalk walk{arguments.recursive, rules.rules.output, rules.rules.subfolderName, rules.rules.intoFolder,
                          arguments.dryRun};
    QList<Refusal> listRefusals;
    std::optional<FilesFrom> list;
    if (!arguments.filesFrom.isEmpty()) {
        list.emplace(arguments.filesFrom, arguments.nullSeparated);
        if (!list->openError().isEmpty())
            listRefusals.append({shownName(arguments.filesFrom),
                                 QStringLiteral("the list of --files-from cannot be read: %1").arg(list->openError()),
                                 filepath::Path::fromText(arguments.filesFrom)});
    }
    // Read as the walk takes them: a list of any length is never held whole.
    const auto next = [&list, &listRefusals, &arguments]() -> std::optional<filepath::Path> {
        while (list) {
            std::optional<filepath::Path> path = list->next();
            if (!path)
                break;
            if (!list->tooLong())
                return path;
            listRefusals.append({path->shown() + QStringLiteral("..."),
                                 QStringLiteral("the path is too long for the system"), filepath::Path()});
        }
        if (list && !list->readError().isEmpty())
            listRefusals.append({shownName(arguments.filesFrom),
                                 QStringLiteral("the list of --files-from cannot be read: %1").arg(list->readError()),
                                 filepath::Path::fromText(arguments.filesFrom)});
        list.reset();
        return std::nullopt;
    };
    Sources sources = collectPictures(arguments.paths, next, walk);
    sources.refused += listRefusals;

    TerminalReport report(out, err, errIsTerminal, arguments);
    for (const Refusal &refusal : sources.refused)
        report.refused(refusal);
    report.otherFiles(sources.otherFiles, sources.otherFileNames);
    if (!whyNoFolder.isEmpty()) {
        // Ends as a batch ends on an output folder it cannot use: one line,
        // every picture failed, and the summary.
        report.outputFolderUnusable(rules.rules.intoFolder.shown() + QStringLiteral(": the output folder cannot be made: ")
                                    + whyNoFolder);
        batch::Counts counts;
        counts.total = qint32(sources.pictures.size());
        report.ended(batch::End::Failed, counts);
        return report.exitStatus();
    }
    if (sources.pictures.isEmpty()) {
        // Nothing to convert: no component is needed to say so.
        report.ended(batch::End::Walked, batch::Counts{});
        return report.exitStatus();
    }

    answerDialogsOn(err);
    com::Created component = batch::createImagingComponent(createComponent);
    if (!component) {
        err << "skalvo convert: " << component.error << '\n';
        err.flush();
        return FailureStatus;
    }
    if (arguments.keepDates && !rules.rules.dryRun) {
        if (const QString why = batch::setKeepTimes(component.object, true); !why.isEmpty()) {
            err << "skalvo convert: the imaging component cannot keep the dates: " << why << '\n';
            err.flush();
            return FailureStatus;
        }
    }
    if (arguments.metadata) {
        // Refused rather than run: the pictures would keep what the user asked to leave out.
        if (const QString why = batch::setMetadata(component.object, *arguments.metadata); !why.isEmpty()) {
            err << "skalvo convert: the imaging component cannot leave out the metadata: " << why << '\n';
            err.flush();
            return FailureStatus;
        }
    }

    batch::Engine engine(sources.pictures, rules.rules, std::move(component.object), report, {arguments.jobs, 0});
    // The command's one event loop: the engine tells every picture from it.
    QEventLoop loop;
    report.onEnded = [&loop] { loop.quit(); };
    engine.start();
    if (!engine.hasEnded())
        loop.exec();
    return report.exitStatus();
}

} // namespace convert
