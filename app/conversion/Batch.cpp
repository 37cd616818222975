#include "Batch.h"
#include "BatchInputGuard.h"
#include "BatchMessages.h"
#include "ConversionPipeline.h"
#include "ConversionRules.h"
#include "ConversionView.h"
#include "LanguageINI.h"
#include "RunOptions.h"
#include "define_global_vars.h"

#include "Dialogs.h"
#include "FilePath.h"
#include "PictureLoader.h"
#include "progressbar/Identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QThread>

#include <deque>
#include <optional>
#include <system_error>

#include <unistd.h>

namespace conversion {
namespace {

ComponentFactory &componentFactory()
{
    static ComponentFactory factory;
    return factory;
}

int &picturesInFlightSetting()
{
    static int pictures = 0;
    return pictures;
}

com::Created createComponent()
{
    if (componentFactory())
        return componentFactory()(QString::fromLatin1(ImagingProgId));
    return com::createObject(QString::fromLatin1(ImagingProgId));
}

// Calls the component as the batch always has; runs on the pipeline's workers.
ConversionPipeline::Converter converterFor(com::ObjectPtr component)
{
    return [component = std::move(component)](const ConversionRequest &request) {
        QVariantList args{request.source, request.destination, request.width, request.height, false, qint16(70)};
        QVariant result;
        com::ExcepInfo error;
        const com::HResult status = com::callMethod(component, QStringLiteral("ConvertEx"), args, &result, &error);
        if (com::failed(status))
            return ConversionOutcome{true, com::describeFailure(status, error)};
        return ConversionOutcome{false, result.toString()};
    };
}

// Why no file can be written into folder, or nothing when one can.
std::optional<QString> whyNotWritable(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::access(path.constData(), F_OK) != 0)
        return QString::fromStdString(std::generic_category().message(errno));
    if (!QFileInfo(folder).isDir())
        return messages::notAFolder();
    // Also answers "read-only file system" for a folder on a read-only mount.
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return QString::fromStdString(std::generic_category().message(errno));
    return std::nullopt;
}

void repaintBar(const com::ObjectPtr &bar)
{
    if (auto *control = com::query<com::IControl>(bar)) {
        if (QWidget *window = control->window())
            window->repaint();
    }
}

// One selected picture, measured and given its destination in list order by
// the window's thread, waiting to be reported in that order.
struct Prepared {
    enum class Kind {
        LeftOut,   // the skip test left it out
        Convert,   // handed to the component
        Failed,    // cannot be converted; told like a component failure, the batch goes on
        EndsBatch, // the message holds for every picture: told once, the batch ends
    };
    Kind kind = Kind::LeftOut;
    QString name;
    QString message;
};

// One click of the convert button. The window's thread measures, chooses and
// reports every picture in list order; the pipeline's workers convert. The one
// component instance lives as long as the pipeline, which ends with run().
class Batch {
public:
    explicit Batch(ConversionView &view) : m_view(view), m_options(*view.options), m_texts(*view.texts) {}

    void run()
    {
        m_view.cur_work_on->clear();
        com::putProperty(m_view.progress02, qb::DispIdValue, QVariant::fromValue(qint16(0)));

        com::Created created = createComponent();
        if (!created) {
            reportFailure(QString(), created.error);
            return;
        }
        const qint32 selected = countSelected();
        if (selected == 0) {
            m_view.cur_work_on->setText(m_texts.NO_PICTURES_SELECTED);
            return;
        }
        if (!readWidth())
            return;

        BatchInputGuard guard;
        ConversionPipeline pipeline(converterFor(std::move(created.object)), picturesInFlight());
        QObject::connect(&guard, &BatchInputGuard::escapePressed, &guard, [&pipeline] { pipeline.interrupt(); });
        switch (walk(pipeline, guard, selected)) {
        case End::Walked:
            showClosingText(m_texts.FILES_READY);
            break;
        case End::Stopped:
            showClosingText(m_texts.BATCH_STOPPED.isEmpty() ? messages::stoppedFallback()
                                                                  : m_texts.BATCH_STOPPED);
            break;
        case End::Failed:
            pipeline.finishAll();
            break;
        }
    }

private:
    enum class End { Walked, Stopped, Failed };

    static int picturesInFlight()
    {
        return picturesInFlightSetting() > 0 ? picturesInFlightSetting() : defaultPicturesInFlight();
    }

    qint32 countSelected() const
    {
        qint32 selected = 0;
        for (int index = 0; index < m_view.File1->ListCount(); ++index) {
            if (m_view.File1->Selected(index))
                ++selected;
        }
        return selected;
    }

    // The width holds for every picture, so a width that gives no usable size is
    // refused once, before the first picture.
    bool readWidth()
    {
        const QString widthText = m_view.neue_breite->text();
        const std::optional<qint32> width = parseWidth(widthText);
        if (!width || *width <= 0 || *width > LargestWidth) {
            reportFailure(QString(), messages::widthUnusable(widthText, LargestWidth));
            return false;
        }
        m_width = *width;
        return true;
    }

    // Prepares pictures in list order as far as the pipeline has room, and reports
    // them in the same order, each once it is done.
    //
    // After Escape no further picture is started. Those already handed to the
    // component finish (it renames a file into place only when it is complete)
    // and are told like the others, so that the counts shown agree with the
    // files written; pictures only measured so far are dropped untold.
    End walk(ConversionPipeline &pipeline, BatchInputGuard &guard, qint32 selected)
    {
        std::deque<Prepared> waiting;
        int next = 0;
        bool preparing = true;
        bool stopping = false;
        const auto stop = [&] {
            stopping = true;
            preparing = false;
            std::erase_if(waiting, [](const Prepared &p) { return p.kind != Prepared::Kind::Convert; });
            pipeline.resume();
        };
        for (;;) {
            // The list count is read afresh, as a one-at-a-time walk would.
            while (preparing && pipeline.hasRoom() && next < m_view.File1->ListCount()) {
                const int index = next++;
                if (!m_view.File1->Selected(index))
                    continue;
                Prepared picture = prepare(m_view.File1->List(index), pipeline);
                preparing = picture.kind != Prepared::Kind::EndsBatch;
                waiting.push_back(std::move(picture));
            }
            if (waiting.empty())
                return stopping ? End::Stopped : End::Walked;
            const Prepared picture = std::move(waiting.front());
            waiting.pop_front();

            showPictureText(picture.name);
            switch (picture.kind) {
            case Prepared::Kind::LeftOut:
                break;
            case Prepared::Kind::Failed:
                showMessage(componentFailureText(picture.message));
                break;
            case Prepared::Kind::EndsBatch:
                showMessage(picture.message);
                return End::Failed;
            case Prepared::Kind::Convert: {
                const std::optional<ConversionOutcome> outcome = pipeline.takeOldest();
                if (!outcome) {
                    waiting.push_front(picture);
                    stop();
                    continue;
                }
                if (outcome->raised) {
                    reportFailure(picture.name, outcome->failure);
                    return End::Failed;
                }
                if (outcome->written())
                    ++m_converted;
                else
                    showMessage(componentFailureText(outcome->failure));
                break;
            }
            }
            ++m_handled;
            showProgress(selected);
            guard.handlePendingEvents();
            if (guard.stopRequested() && !stopping)
                stop();
        }
    }

    // Measures the picture, applies the skip test and chooses its destination;
    // starts its conversion when it has one.
    Prepared prepare(const QString &name, ConversionPipeline &pipeline)
    {
        using Kind = Prepared::Kind;
        const QString source = joinPath(m_view.Dir1->path(), name);
        const picture::Extent extent = picture::LoadPicture(source);
        if (!extent.ok)
            return {Kind::Failed, name, extent.error};
        const qint32 sourceWidth = picture::himetricToPixels(extent.widthHimetric);
        const qint32 sourceHeight = picture::himetricToPixels(extent.heightHimetric);
        const std::optional<qint32> height = newHeight(sourceWidth, sourceHeight, m_width);
        if (!height)
            return {Kind::Failed, name, messages::noNewHeight(sourceWidth, sourceHeight, m_width)};
        if (m_options.skipsSmaller() && sourceWidth < m_width)
            return {Kind::LeftOut, name, {}};

        if (!chooseDestination(name))
            return {Kind::EndsBatch, name, m_texts.KEIN_ORDNER};
        if (!m_outputFolderChecked) {
            // Checked once: a folder that cannot be written fails every picture alike.
            m_outputFolderChecked = true;
            if (const std::optional<QString> reason = whyNotWritable(m_outputFolder))
                return {Kind::EndsBatch, name, failureText(QString(), messages::outputFolderNotWritable(m_outputFolder, *reason))};
        }
        // The component refuses this as well, but the original must never depend on it. The
        // cause (no subfolder name, or the picture folder as the output folder) holds for every
        // picture, so one message ends the batch instead of one refusal per picture.
        if (filepath::sameFile(source, m_destination))
            return {Kind::EndsBatch, name, failureText(name, messages::wouldReplaceSource(m_destination))};
        pipeline.start({source, m_destination, m_width, *height});
        return {Kind::Convert, name, {}};
    }

    // Sets the destination and its folder by the output rule that is on.
    // False when the custom folder is on but none has been chosen.
    bool chooseDestination(const QString &name)
    {
        const QString folder = m_view.Dir1->path();
        switch (m_options.output) {
        case options::Output::SameFolder:
            m_outputFolder = folder;
            m_destination = joinPath(folder, resizedName(name));
            break;
        case options::Output::NewSubfolder: {
            const QString subfolder = joinPath(folder, m_options.subfolderName);
            if (!m_folderMade) {
                // Deliberate: the picture folder becomes the process's working folder and
                // stays so after the batch, as it always has when the subfolder is made,
                // although the folder below is made by a full path. Do not drop it: it is
                // the program's known behaviour. The folder is made by the same path the
                // destinations use, so a name that is itself a full path cannot make a
                // folder somewhere else. Tried once per batch; a folder that cannot be
                // made is then found by the output folder check.
                QDir::setCurrent(folder);
                QDir().mkdir(subfolder);
                m_folderMade = true;
            }
            m_outputFolder = subfolder;
            m_destination = joinPath(subfolder, name);
            break;
        }
        case options::Output::CustomFolder:
            if (m_options.customFolder.isEmpty())
                return false;
            m_outputFolder = m_options.customFolder;
            m_destination = joinPath(m_options.customFolder, name);
            break;
        }
        return true;
    }

    void showPictureText(const QString &name)
    {
        m_view.cur_work_on->setText(m_texts.BEARBEITE + QStringLiteral(": ") + name);
        m_view.cur_work_on->repaint();
    }

    void showProgress(qint32 selected)
    {
        const QString percent = ShowProgress(m_view.progress02, m_handled, selected);
        m_view.status_prozent->setText(progressText(m_handled, selected, percent));
        m_view.status_prozent->repaint();
        repaintBar(m_view.progress02);
    }

    void showClosingText(const QString &text)
    {
        m_view.cur_work_on->setText(text + QString::number(m_converted));
        m_view.File1->Refresh();
        m_view.Dir1->Refresh();
    }

    // A picture the component could not convert; the batch goes on. The heading
    // is the literal "Fehler!" in every language, not a language text, and the
    // line ends in carriage return and line feed: that is the message users and
    // their language files have always known, so it stays as it is.
    static QString componentFailureText(const QString &failure)
    {
        return QStringLiteral("Fehler!\r\n") + failure;
    }

    // What failed, on which picture (when it concerns one) and why.
    QString failureText(const QString &name, const QString &reason) const
    {
        QStringList lines{m_texts.FEHLER_BEIM_UMWANDELN};
        if (!name.isEmpty())
            lines << name;
        lines << reason;
        return lines.join(QLatin1Char('\n'));
    }

    // One message for whatever ends the batch.
    void reportFailure(const QString &name, const QString &reason) const
    {
        showMessage(failureText(name, reason));
    }

    void showMessage(const QString &text) const
    {
        dialogs::showMessage({m_view.form, ApplicationTitle, text});
    }

    ConversionView &m_view;
    const options::RunOptions &m_options;
    const LanguageTexts &m_texts;
    qint32 m_width = 0;
    // Counted in list order as each picture is reported.
    qint32 m_handled = 0;
    qint32 m_converted = 0; // pictures written
    bool m_folderMade = false;
    bool m_outputFolderChecked = false;
    // Kept from one picture to the next; only an output rule that is on changes them.
    QString m_destination;
    QString m_outputFolder;
};

} // namespace

void setComponentFactory(ComponentFactory factory)
{
    componentFactory() = std::move(factory);
}

int defaultPicturesInFlight()
{
    return std::max(2, QThread::idealThreadCount());
}

void setPicturesInFlight(int pictures)
{
    picturesInFlightSetting() = pictures;
}

} // namespace conversion

void umwandeln_button_Click(ConversionView &view)
{
    conversion::Batch(view).run();
}
