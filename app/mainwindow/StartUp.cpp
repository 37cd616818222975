#include "StartUp.h"

#include "Dialogs.h"
#include "Form1.h"
#include "LanguageINI.h"
#include "OptionToggle.h"
#include "PictureBrowser.h"
#include "RunOptions.h"
#include "Settings.h"
#include "Skin.h"
#include "SkinWidgets.h"
#include "com/Automation.h"
#include "com/DialogBridge.h"
#include "define_global_vars.h"
#include "inimod.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <cstdio>
#include <memory>
#include <tuple>

namespace {

QString languageText(const QString &language, const char *key)
{
    return ReadLanguageText(language, LanguageSection, QString::fromLatin1(key));
}

// One button picture from the language folder, or the start-up ends; on a
// dense screen its twice-size companion where the folder has one.
QPixmap readButtonPicture(const QString &file)
{
    QImageReader reader(file);
    // By what the file holds, not by its name: a ".jpg" that is a GIF still loads.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        throw StartUpError(QStringLiteral("Skalvo cannot start: the picture \"%1\" could not be loaded (%2).")
                               .arg(QDir::toNativeSeparators(QDir::cleanPath(file)), reader.errorString()));
    }
    return skin::forScale(file, image, skin::pictureScale());
}

// The captions of the options panel, the message texts and the chooser's
// captions, read in that order.
void applyLanguage(Form1 &form, const QString &language)
{
    form.Optionen01->setText(languageText(language, "NEUE_BILDBREITE"));
    form.Optionen02->setText(languageText(language, "SELBER_ORDNER"));
    form.Optionen03->setText(languageText(language, "NEUER_ORDNER"));
    form.ordner_name->setText(languageText(language, "ORDNER_NAME"));
    form.bereits_kleinere->setText(languageText(language, "BEREITS_KLEINERE"));

    form.setLanguageTexts(readLanguageTexts(language));

    form.custom_folder->setText(languageText(language, "CHOOSE_CUSTOM_DIRECTORY"));
    form.existing_folder->setText(languageText(language, "CUSTOM_DIRECTORY"));
}

// The names a screen reader gives the controls that show no text of their
// own: each picture button the word its pictures show, each list, the bar,
// the close picture and the lines that tell the work's state what they are,
// from the language file (English where the file lacks it); each option cell
// and text box the caption of its label.
void nameControls(Form1 &form, const QString &language)
{
    // The bar control names the bar it makes after the window it gives the
    // form; a bar it has already made is named here.
    QList<QWidget *> bars;
    if (QWidget *window = form.progressWindow()) {
        bars << window;
        for (QProgressBar *bar : window->findChildren<QProgressBar *>())
            bars << bar;
    }
    const std::tuple<QList<QWidget *>, const char *, const char *> named[] = {
        {{form.loeschen}, "LOESCHEN", "Delete"},          {{form.Command4}, "AKTUALISIEREN", "Refresh"},
        {{form.select_all}, "AUSWAEHLEN", "Select all"},  {{form.optionen}, "OPTIONEN", "Options"},
        {{form.Command2}, "HILFE", "Help"},               {{form.umwandeln_button}, "UMWANDELN", "Convert"},
        {{form.settings}, "SPEICHERN", "Save"},           {{form.Image1}, "SCHLIESSEN", "Close"},
        {{form.Drive1}, "LAUFWERK", "Drive"},             {{form.Dir1}, "ORDNERLISTE", "Folders"},
        {{form.File1}, "BILDERLISTE", "Pictures"},        {bars, "FORTSCHRITT", "Progress"},
        {{form.cur_work_on}, "STATUSZEILE", "Status"},    {{form.status_prozent}, "ANZAHL", "Count"},
        {{form.cf_path}, "GEWAEHLTER_ORDNER", "Chosen folder"},
    };
    for (const auto &[controls, key, english] : named) {
        const QString name = languageText(language, key);
        for (QWidget *control : controls)
            control->setAccessibleName(name.isEmpty() ? QString::fromLatin1(english) : name);
    }

    const std::tuple<QWidget *, QLabel *, const char *> labelled[] = {
        {form.kleinere_toggle, form.bereits_kleinere, "skip pictures that are already smaller."},
        {form.gleicher_ordner_toggle, form.Optionen02, "Save in the same folder with the suffix _Resized."},
        {form.neuer_ordner_toggle, form.Optionen03, "Create a new folder in the picture folder:"},
        {form.cf_toggle, form.existing_folder, "Use an existing folder:"},
        {form.neue_breite, form.Optionen01, "New width:"},
        {form.neuer_ordner, form.ordner_name, "(folder name)"},
    };
    for (const auto &[control, label, english] : labelled)
        control->setAccessibleName(label->text().isEmpty() ? QString::fromUtf8(english) : label->text());
}

void loadButtonPictures(Form1 &form, const QString &language)
{
    const std::pair<PictureButton *, const char *> buttons[] = {
        {form.loeschen, "loeschen"},   {form.Command4, "aktualisieren"}, {form.select_all, "auswaehlen"},
        {form.optionen, "optionen"},   {form.Command2, "hilfe"},         {form.umwandeln_button, "umwandeln"},
        {form.settings, "speichern"},
    };
    const QString folder = LanguageFolder(language);
    for (const auto &[button, stem] : buttons) {
        const QPixmap normal = readButtonPicture(folder + QLatin1String(stem) + QLatin1String("01.jpg"));
        const QPixmap second = readButtonPicture(folder + QLatin1String(stem) + QLatin1String("02.jpg"));
        button->setPictures(normal, second);
    }
}

// A language the settings do not name, or name without a folder, gives way to
// the shipped one; the settings file itself is left as it is until a save.
QString chooseLanguage(const QString &asked)
{
    const QString language = usableLanguage(asked);
    if (language.isEmpty()) {
        throw StartUpError(QStringLiteral("Skalvo cannot start: the settings file \"%1\" asks for the language "
                                          "\"%2\", and no language folder under \"%3\" can be used.")
                               .arg(QDir::toNativeSeparators(settingsReadPath()), asked,
                                    QDir::toNativeSeparators(applicationFolder() + QStringLiteral("/lang"))));
    }
    return language;
}

// The picture given on the command line, selected and scrolled to; a file that
// the list does not show (no picture) selects nothing.
void selectPicture(FileListBox &list, const QString &name)
{
    for (int i = 0; i < list.ListCount(); ++i) {
        if (list.FileName(i) == filepath::Path::fromText(name)) {
            list.setSelected(i, true);
            list.setCurrentRow(i, QItemSelectionModel::NoUpdate);
            list.scrollToItem(list.item(i));
            return;
        }
    }
}

void reportStartUpFailure(const QString &message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    dialogs::showMessage({nullptr, ApplicationTitle, message, dialogs::Icon::Critical});
}

// The window created, loaded and shown; nullptr when that failed, and the
// failure is reported. The window of a failed start is gone before the report.
std::unique_ptr<Form1> startWindow(const CommandLine &commandLine, const BarFactory &barFactory)
{
    try {
        auto form = std::make_unique<Form1>(barFactory);
        form_load(*form);
        if (!commandLine.picture.isEmpty())
            selectPicture(*form->File1, commandLine.picture);
        form->showWindow();
        return form;
    } catch (const StartUpError &error) {
        reportStartUpFailure(error.message());
    } catch (const std::exception &error) {
        reportStartUpFailure(QStringLiteral("Skalvo cannot start: %1").arg(QString::fromLocal8Bit(error.what())));
    }
    return nullptr;
}

} // namespace

void form_load(Form1 &form)
{
    // The settings file is read once, however large it is.
    const Settings settings = Settings::load();
    form.setHeightTwips(options::CollapsedTwips);
    form.neue_breite->setText(settings.new_picture_width);
    form.neue_breite->setEnabled(true);
    form.setRunOptions(batch::applySettings(form.runOptions(), settings));
    const QString language = chooseLanguage(settings.language);
    applyLanguage(form, language);
    nameControls(form, language);
    loadButtonPictures(form, language);
}

int runSkalvo(const BarFactory &barFactory)
{
    return runSkalvo(CommandLine{}, barFactory);
}

int runSkalvo(const CommandLine &commandLine, const BarFactory &barFactory)
{
    if (commandLine.action == CommandLine::Action::Fail) {
        reportStartUpFailure(commandLine.message);
        return CommandLineFailureStatus;
    }
    if (!commandLine.folder.isEmpty() && !QDir::setCurrent(commandLine.folder)) {
        reportStartUpFailure(QStringLiteral("Skalvo cannot open the folder \"%1\".")
                                 .arg(QDir::toNativeSeparators(commandLine.folder)));
        return CommandLineFailureStatus;
    }
    // The components' message boxes and dialogs are the window's, answered through its dialog seam.
    com::installHostDialogs(&com::hostDialogs());
    const std::unique_ptr<Form1> form = startWindow(commandLine, barFactory);
    if (!form)
        return 1;
    // Only the start is guarded: what fails while the program runs is no
    // failure to start, and is not reported as one.
    return QApplication::exec();
}
