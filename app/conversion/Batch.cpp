#include "Batch.h"
#include "BatchInputGuard.h"
#include "BatchMessages.h"
#include "ConversionRules.h"
#include "ConversionView.h"
#include "FilePath.h"
#include "LanguageINI.h"
#include "OutputRule.h"
#include "RunOptions.h"
#include "SkinAccessibility.h"
#include "define_global_vars.h"

#include "Dialogs.h"
#include "progressbar/Identity.h"

#include <QLabel>
#include <QLineEdit>

#include <memory>
#include <optional>

namespace conversion {
namespace {

batch::Tuning &tuningSetting()
{
    static batch::Tuning tuning;
    return tuning;
}

void repaintBar(const com::ObjectPtr &bar)
{
    if (auto *control = com::query<com::IControl>(bar)) {
        if (QWidget *window = control->window())
            window->repaint();
    }
}

// One click of the convert button, from the click to the closing text. The
// engine measures, converts and tells each picture in list order from the
// window's event loop; this shows what it tells. It goes once the batch has
// ended.
class WindowBatch : public QObject, public batch::Listener {
public:
    explicit WindowBatch(ConversionView &view) : QObject(view.form), m_view(view), m_texts(*view.texts) {}

    void start()
    {
        skinaccess::showText(m_view.cur_work_on, QString());
        com::putProperty(m_view.progress02, qb::DispIdValue, QVariant::fromValue(qint16(0)));

        com::Created created = batch::createImagingComponent();
        if (!created) {
            reportFailure(QString(), created.error);
            deleteLater();
            return;
        }
        // The selection as it stands at the click: nothing can change it while
        // the batch runs, and the batch never reads the list again.
        QList<batch::Picture> pictures;
        const QString folder = m_view.Dir1->path();
        for (int index = 0; index < m_view.File1->ListCount(); ++index) {
            if (m_view.File1->Selected(index))
                pictures.append({folder, QString(), m_view.File1->FileName(index)});
        }
        if (pictures.isEmpty()) {
            skinaccess::showText(m_view.cur_work_on, m_texts.NO_PICTURES_SELECTED);
            deleteLater();
            return;
        }
        const std::optional<batch::Rules> rules = readRules();
        if (!rules) {
            deleteLater();
            return;
        }

        m_guard = std::make_unique<BatchInputGuard>();
        m_engine = std::make_unique<batch::Engine>(std::move(pictures), *rules, std::move(created.object), *this,
                                                   tuningSetting());
        connect(m_guard.get(), &BatchInputGuard::escapePressed, this, [this] { m_engine->stop(); });
        m_view.runningBatch = this;
        m_engine->start();
    }

private:
    // The width holds for every picture, so a width that gives no usable size is
    // refused once, before the first picture.
    std::optional<batch::Rules> readRules() const
    {
        const QString widthText = m_view.neue_breite->text();
        const std::optional<qint32> width = batch::parseWidth(widthText);
        if (!width || *width <= 0 || *width > batch::LargestWidth) {
            reportFailure(QString(), batch::messages::widthUnusable(widthText, batch::LargestWidth));
            return std::nullopt;
        }
        const batch::RunOptions &options = *m_view.options;
        batch::Rules rules;
        rules.width = *width;
        rules.skipSmaller = options.skipsSmaller();
        rules.output = batch::outputRule(options.output);
        rules.subfolderName = options.subfolderName;
        rules.intoFolder = options.customFolder;
        rules.subfolderSetsWorkingFolder = true;
        return rules;
    }

    // The label names the picture being worked on from the moment it begins,
    // before it is told; the engine names each picture before telling it.
    void working(const batch::Picture &picture) override { showPictureText(filepath::shownName(picture.name)); }

    void tell(const batch::Told &told, const batch::Counts &counts) override
    {
        using Kind = batch::Told::Kind;
        switch (told.kind) {
        case Kind::Converted:
        case Kind::LeftOut:
            break;
        case Kind::Failed:
            showMessage(componentFailureText(filepath::shownName(told.reason)));
            break;
        case Kind::NoFolderChosen:
            showMessage(m_texts.KEIN_ORDNER);
            return;
        case Kind::OutputFolderUnusable:
            reportFailure(QString(), filepath::shownName(told.reason));
            return;
        case Kind::Raised:
        case Kind::WouldReplaceSource:
            reportFailure(filepath::shownName(told.picture.name), filepath::shownName(told.reason));
            return;
        }
        showProgress(counts.told, counts.total);
    }

    void ended(batch::End end, const batch::Counts &counts) override
    {
        // The window takes input again and the focus is back where it was;
        // only then the outcome is shown, so that a screen reader tells it
        // after the control it returns to.
        m_guard.reset();
        switch (end) {
        case batch::End::Walked:
            showClosingText(m_texts.FILES_READY, counts.converted);
            break;
        case batch::End::Stopped:
            showClosingText(m_texts.BATCH_STOPPED.isEmpty() ? batch::messages::stoppedFallback() : m_texts.BATCH_STOPPED,
                            counts.converted);
            break;
        case batch::End::Failed:
            break;
        }
        deleteLater();
    }

    void showPictureText(const QString &name)
    {
        skinaccess::showText(m_view.cur_work_on, m_texts.BEARBEITE + QStringLiteral(": ") + name);
        m_view.cur_work_on->repaint();
    }

    void showProgress(qint32 handled, qint32 selected)
    {
        const QString percent = ShowProgress(m_view.progress02, handled, selected);
        skinaccess::showText(m_view.status_prozent, batch::progressText(handled, selected, percent));
        m_view.status_prozent->repaint();
        repaintBar(m_view.progress02);
    }

    void showClosingText(const QString &text, qint32 converted)
    {
        skinaccess::showText(m_view.cur_work_on, text + QString::number(converted));
        m_view.File1->Refresh();
        m_view.Dir1->Refresh();
    }

    // A picture that could not be converted; the batch goes on. The heading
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
    const LanguageTexts m_texts;
    std::unique_ptr<BatchInputGuard> m_guard;
    // Last, so that it goes first: it waits for the conversions still running.
    std::unique_ptr<batch::Engine> m_engine;
};

} // namespace

void setBatchTuning(const batch::Tuning &tuning)
{
    tuningSetting() = tuning;
}

} // namespace conversion

void umwandeln_button_Click(ConversionView &view)
{
    // The input guard drops a second click while a batch runs; this holds without it too.
    if (view.runningBatch)
        return;
    (new conversion::WindowBatch(view))->start();
}
