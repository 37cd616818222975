#include "Batch.h"
#include "ConversionRules.h"
#include "define_global_vars.h"
#include "ConversionView.h"

#include "Dialogs.h"
#include "PictureLoader.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>
#include <optional>

namespace conversion {
namespace {

ComponentFactory &componentFactory()
{
    static ComponentFactory factory;
    return factory;
}

com::Created createComponent()
{
    if (componentFactory())
        return componentFactory()(QString::fromLatin1(ImagingProgId));
    return com::createObject(QString::fromLatin1(ImagingProgId));
}

// An option is on when its yes picture is set visible, whether or not the
// options panel around it is shown.
bool isOn(const QWidget *yes)
{
    return yes && !yes->isHidden();
}

bool namesSameFile(const QString &a, const QString &b)
{
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::path(a.toStdString()),
                                       std::filesystem::path(b.toStdString()), error);
}

void repaintBar(const com::ObjectPtr &bar)
{
    if (auto *control = com::query<com::IControl>(bar)) {
        if (QWidget *window = control->window())
            window->repaint();
    }
}

// A picture's own width and the size it is to be scaled to.
struct Sizes {
    qint32 sourceWidth = 0;
    qint32 width = 0;
    qint32 height = 0;
};

// One click of the convert button. The component lives as long as this object.
class Batch {
public:
    explicit Batch(ConversionView &view) : m_view(view) {}

    void run()
    {
        m_view.cur_work_on->clear();
        com::putProperty(m_view.progress02, ProgressValueId, QVariant::fromValue(qint16(0)));

        com::Created created = createComponent();
        if (!created) {
            reportFailure(QString(), created.error);
            return;
        }
        m_component = created.object;

        const qint32 selected = countSelected();
        for (int index = 0; index < m_view.File1->ListCount(); ++index) {
            if (!m_view.File1->Selected(index))
                continue;
            if (!handlePicture(m_view.File1->List(index)))
                return;
            ++m_handled;
            showProgress(selected);
        }
        showClosingText();
    }

private:
    qint32 countSelected() const
    {
        qint32 selected = 0;
        for (int index = 0; index < m_view.File1->ListCount(); ++index) {
            if (m_view.File1->Selected(index))
                ++selected;
        }
        return selected;
    }

    // Returns false when the batch has to stop.
    bool handlePicture(const QString &name)
    {
        m_view.cur_work_on->setText(LanguageTexts.BEARBEITE + QStringLiteral(": ") + name);
        m_view.cur_work_on->repaint();

        const QString source = joinPath(m_view.Dir1->path(), name);
        const std::optional<Sizes> sizes = measure(name, source);
        if (!sizes)
            return false;
        if (isOn(m_view.kleinere_yes) && sizes->sourceWidth < sizes->width)
            return true;

        ++m_converted;
        if (!chooseDestination(name))
            return false;
        // The component refuses this as well, but the original must never depend on it. The
        // cause (no subfolder name, or the picture folder as the output folder) holds for every
        // picture, so one message ends the batch instead of one refusal per picture.
        if (namesSameFile(source, m_destination))
            return reportFailure(name, QStringLiteral("The output \"%1\" would replace the picture itself; "
                                                      "choose a subfolder name or another output folder.")
                                           .arg(m_destination));
        return convert(name, source, sizes->width, sizes->height);
    }

    // Nothing, once the user has been told why, when the picture cannot be
    // measured or the typed width gives it no size.
    std::optional<Sizes> measure(const QString &name, const QString &source)
    {
        const picture::Extent extent = picture::LoadPicture(source);
        if (!extent.ok)
            return failedSizes(name, extent.error);
        const qint32 sourceWidth = picture::himetricToPixels(extent.widthHimetric);
        const qint32 sourceHeight = picture::himetricToPixels(extent.heightHimetric);

        const QString widthText = m_view.neue_breite->text();
        const std::optional<qint32> width = parseWidth(widthText);
        if (!width)
            return failedSizes(name, QStringLiteral("The new width \"%1\" cannot be read as a number of pixels.")
                                         .arg(widthText));
        const std::optional<qint32> height = newHeight(sourceWidth, sourceHeight, *width);
        if (!height)
            return failedSizes(name, QStringLiteral("A picture of %1 x %2 pixels has no new height at the width %3.")
                                         .arg(sourceWidth).arg(sourceHeight).arg(*width));
        return Sizes{sourceWidth, *width, *height};
    }

    std::optional<Sizes> failedSizes(const QString &name, const QString &reason)
    {
        reportFailure(name, reason);
        return std::nullopt;
    }

    // Sets the destination by the first output rule that is on. False when
    // the custom folder is on but none has been chosen.
    bool chooseDestination(const QString &name)
    {
        const QString folder = m_view.Dir1->path();
        if (isOn(m_view.gleicher_ordner_yes)) {
            m_destination = joinPath(folder, resizedName(name));
        } else if (isOn(m_view.neuer_ordner_yes)) {
            const QString subfolder = joinPath(folder, m_view.neuer_ordner->text());
            if (!m_folderMade) {
                // Made by the same path the destinations use, so a name that is itself a full
                // path cannot make a folder somewhere else. Tried once per batch; when it cannot
                // be made the component reports that per picture.
                QDir::setCurrent(folder);
                QDir().mkdir(subfolder);
                m_folderMade = true;
            }
            m_destination = joinPath(subfolder, name);
        } else if (isOn(m_view.cf_yes)) {
            const QString customFolder = m_view.cf_path->text();
            if (customFolder.isEmpty()) {
                showMessage(LanguageTexts.KEIN_ORDNER);
                return false;
            }
            m_destination = joinPath(customFolder, name);
        }
        return true;
    }

    bool convert(const QString &name, const QString &source, qint32 width, qint32 height)
    {
        QVariantList args{source, m_destination, width, height, false, qint16(70)};
        QVariant result;
        com::ExcepInfo error;
        const com::HResult status =
            com::callMethod(m_component, QStringLiteral("ConvertEx"), args, &result, &error);
        if (com::failed(status))
            return reportFailure(name, com::describeFailure(status, error));
        const QString failure = result.toString();
        if (!failure.isEmpty())
            showMessage(QStringLiteral("Fehler!\r\n") + failure);
        return true;
    }

    void showProgress(qint32 selected)
    {
        const QString percent = ShowProgress(m_view.progress02, m_handled, selected);
        m_view.status_prozent->setText(progressText(m_handled, selected, percent));
        m_view.status_prozent->repaint();
        repaintBar(m_view.progress02);
    }

    void showClosingText()
    {
        if (m_handled == 0) {
            m_view.cur_work_on->setText(LanguageTexts.NO_PICTURES_SELECTED);
            return;
        }
        m_view.cur_work_on->setText(LanguageTexts.FILES_READY + QString::number(m_converted));
        m_view.File1->Refresh();
        m_view.Dir1->Refresh();
    }

    // One message for whatever stops the batch: what failed, on which picture and why.
    bool reportFailure(const QString &name, const QString &reason)
    {
        QStringList lines{LanguageTexts.FEHLER_BEIM_UMWANDELN};
        if (!name.isEmpty())
            lines << name;
        lines << reason;
        showMessage(lines.join(QLatin1Char('\n')));
        return false;
    }

    void showMessage(const QString &text) const
    {
        dialogs::showMessage({m_view.form, ApplicationTitle, text});
    }

    ConversionView &m_view;
    com::ObjectPtr m_component;
    qint32 m_handled = 0;
    qint32 m_converted = 0;
    bool m_folderMade = false;
    QString m_destination;
};

} // namespace

void setComponentFactory(ComponentFactory factory)
{
    componentFactory() = std::move(factory);
}

} // namespace conversion

void umwandeln_button_Click(ConversionView &view)
{
    conversion::Batch(view).run();
}
