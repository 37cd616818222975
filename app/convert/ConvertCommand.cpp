/*
 * Runs `skalvo convert` without a window. It reads the words, merges them with the saved settings
 * into batch rules, collects the pictures, creates the imaging component and drives a
 * batch::Engine in a local event loop until the engine reports its end. TerminalReport is the
 * engine's listener. It prints failures on standard error, dry-run lines and the summary on
 * standard output, and a progress line that redraws itself in place when standard error is a
 * terminal. Each step that fails before the engine starts returns at once; errors in what was
 * asked come with the usage text.
 */
#include "ConvertCommand.h"

#include "BatchEngine.h"
#include "ConversionRules.h"
#include "ConvertArguments.h"
#include "ConvertSources.h"
#include "Dialogs.h"
#include "OutputRule.h"
#include "RunOptions.h"
#include "Settings.h"

#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>

#include <functional>
#include <optional>

namespace convert {
namespace {

// Tells each picture on the terminal as the engine tells it.
class TerminalReport : public batch::Listener {
public:
    // Progress is drawn only when standard error is a terminal and --quiet was not given.
    TerminalReport(QTextStream &out, QTextStream &err, bool progress, const ConvertArguments &arguments)
        : m_out(out), m_err(err), m_progress(progress && !arguments.quiet), m_quiet(arguments.quiet),
          m_dryRun(arguments.dryRun)
    {
    }

    // runConvertCommand sets this to quit its event loop. It must be set before the engine starts,
    // because ended may already run inside start.
    std::function<void()> onEnded;
    // Gives a meaningful answer only after ended has run, because m_failed is set there; before
    // that it gives 0.
    int exitStatus() const { return m_failed > 0 ? FailureStatus : 0; }

    void tell(const batch::Told &told, const batch::Counts &counts) override
    {
        using Kind = batch::Told::Kind;
        const QString source = told.picture.source();
        switch (told.kind) {
        // A real conversion prints nothing for each picture. Only a dry run tells where each one
        // would go.
        case Kind::Converted:
            if (m_dryRun)
                line(m_out, QStringLiteral("%1 -> %2 (%3 x %4 -> %5 x %6)%7")
                                .arg(source, told.destination)
                                .arg(told.sourceSize.width())
                                .arg(told.sourceSize.height())
                                .arg(told.newSize.width())
                                .arg(told.newSize.height())
                                .arg(told.replacesExisting ? QStringLiteral(", replaces an existing file") : QString()));
            break;
        case Kind::LeftOut:
            if (m_dryRun && told.leftOutBecause == batch::Told::LeftOutBecause::OutputExists)
                line(m_out, QStringLiteral("%1: skipped (%2 exists already)").arg(source, told.destination));
            else if (m_dryRun)
                line(m_out, QStringLiteral("%1: skipped (%2 x %3, narrower than the new width)")
                                .arg(source)
                                .arg(told.sourceSize.width())
                                .arg(told.sourceSize.height()));
            break;
        // These kinds are written on standard error even under --quiet, because failures are
        // always told.
        case Kind::NoFolderChosen:
            line(m_err, QStringLiteral("%1: no output folder has been chosen.").arg(source));
            break;
        case Kind::OutputFolderUnusable:
            line(m_err, oneLine(told.reason));
            break;
        case Kind::Failed:
        case Kind::Raised:
        case Kind::WouldReplaceSource:
            line(m_err, source + QStringLiteral(": ") + oneLine(told.reason));
            break;
        }
        // "\r" returns to the start of the line and "\033[K" erases the rest, so a shorter name
        // leaves no tail, for example "[3/10] a.jpg".
        if (m_progress) {
            m_err << QStringLiteral("\r\033[K[%1/%2] %3").arg(counts.told).arg(counts.total).arg(told.picture.name);
            m_err.flush();
            m_progressShown = true;
        }
    }

    void ended(batch::End, const batch::Counts &counts) override
    {
        clearProgress();
        // Pictures that a failure left unreached were not written either.
        m_failed = counts.failed + (counts.total - counts.told);
        if (!m_quiet)
            line(m_out, QStringLiteral("%1 converted, %2 failed, %3 skipped").arg(counts.converted).arg(m_failed).arg(counts.leftOut));
        if (onEnded)
            onEnded();
    }

private:
    // The "\r\n" pair is replaced first so that it becomes one space rather than two. For example,
    // "a\r\nb" becomes "a b".
    static QString oneLine(QString text)
    {
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return text;
    }

    // The progress line is erased first so that the message starts on a clean line instead of
    // after the progress text. The next tell draws the progress again.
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
    bool m_progressShown = false;
    qint32 m_failed = 0;
};

// A non-empty error means the rules are not to be used.
struct RulesOrError {
    batch::Rules rules;
    QString error;
};

// The options given, the rest as the window reads them from the settings.
RulesOrError rulesFor(const ConvertArguments &arguments)
{
    const Settings settings = Settings::load();
    const options::RunOptions saved = options::applySettings(options::RunOptions::asCreated(), settings);
    batch::Rules rules;
    rules.dryRun = arguments.dryRun;
    // An argument can only turn skipping on. Leaving it out does not turn off a saved setting.
    rules.skipSmaller = arguments.skipSmaller || saved.skipsSmaller();
    if (arguments.width) {
        rules.width = *arguments.width;
    } else {
        // The saved width is text. Text that is not a number, zero, a negative number, or a width
        // above LargestWidth is refused, and the user is asked for --width instead.
        const std::optional<qint32> width = conversion::parseWidth(settings.new_picture_width);
        if (!width || *width <= 0 || *width > conversion::LargestWidth)
            return {{}, QStringLiteral("The settings give no usable width (\"%1\"); give --width N.")
                            .arg(settings.new_picture_width)};
        rules.width = *width;
    }
    // Once any output option is given, both names come from the arguments. Under --beside both
    // stay empty, so saved names are never mixed with an output chosen on the command line.
    rules.output = arguments.output ? *arguments.output : options::outputRule(saved.output);
    rules.subfolderName = arguments.output ? arguments.subfolderName : saved.subfolderName;
    rules.intoFolder = arguments.output ? arguments.intoFolder : saved.customFolder;
    if (rules.output == batch::Output::Subfolder && rules.subfolderName.isEmpty())
        return {{}, QStringLiteral("The settings choose a subfolder without a name; give --subfolder NAME, "
                                   "--beside or --into FOLDER.")};
    if (rules.output == batch::Output::IntoFolder && rules.intoFolder.isEmpty())
        return {{}, QStringLiteral("The settings choose an output folder but name none; give --into FOLDER, "
                                   "--beside or --subfolder NAME.")};
    // The folder is made absolute against the current directory and cleaned, so "out/../pics"
    // becomes the "pics" folder of the current directory. This happens even when the output is not
    // into a folder, and collectPictures then leaves that folder out of recursive walks.
    if (!rules.intoFolder.isEmpty())
        rules.intoFolder = QDir::cleanPath(QFileInfo(rules.intoFolder).absoluteFilePath());
    return {rules, {}};
}

// The error comes first, then a blank line, then the full usage text. The status returned is
// UsageErrorStatus.
int usageError(QTextStream &err, const QString &error)
{
    err << "skalvo convert: " << error << "\n\n" << convertUsageText();
    err.flush();
    return UsageErrorStatus;
}

// Nobody answers a window here: a message the component shows is written to
// standard error instead, and a dialog is refused at once.
void answerDialogsOn(QTextStream &err)
{
    // err is captured by reference, so the stream must outlive any message that arrives later.
    dialogs::setMessageHandler([&err](const dialogs::Message &message) {
        err << "skalvo convert: " << message.title << ": " << message.text << '\n';
        err.flush();
    });
    // Every dialog is answered as if the user had cancelled it, so nothing waits for input.
    dialogs::setModalHandler([](QDialog &) { return int(QDialog::Rejected); });
}

} // namespace

int runConvertCommand(const QStringList &args, QTextStream &out, QTextStream &err, bool errIsTerminal)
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
    const RulesOrError rules = rulesFor(arguments);
    if (!rules.error.isEmpty())
        return usageError(err, rules.error);
    // The pictures are collected before the component is created, so a wrong path is reported
    // without loading the component.
    const Sources sources =
        collectPictures(arguments.paths, {arguments.recursive, rules.rules.subfolderName, rules.rules.intoFolder});
    if (!sources.error.isEmpty())
        return usageError(err, sources.error);

    // The handlers are installed before the component is created, so a message raised while it is
    // being created already goes to standard error.
    answerDialogsOn(err);
    com::Created component = batch::createImagingComponent();
    if (!component) {
        err << "skalvo convert: " << component.error << '\n';
        err.flush();
        return FailureStatus;
    }
    if (arguments.metadata) {
        // Refused rather than run: the pictures would keep what the user asked to leave out.
        if (const QString why = batch::setMetadata(component.object, *arguments.metadata); !why.isEmpty()) {
            err << "skalvo convert: the imaging component cannot leave out the metadata: " << why << '\n';
            err.flush();
            return FailureStatus;
        }
    }

    // The report is declared before the engine, so the engine, which refers to it, is destroyed
    // first.
    TerminalReport report(out, err, errIsTerminal, arguments);
    batch::Engine engine(sources.pictures, rules.rules, std::move(component.object), report,
                         {arguments.jobs, 0});
    // The command's one event loop: the engine tells every picture from it.
    QEventLoop loop;
    report.onEnded = [&loop] { loop.quit(); };
    engine.start();
    // When the engine ended inside start, quit has already been called. quit before exec has no
    // effect on a QEventLoop, so exec would then wait for ever.
    if (!engine.hasEnded())
        loop.exec();
    return report.exitStatus();
}

} // namespace convert
