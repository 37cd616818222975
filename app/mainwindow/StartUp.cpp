#include "StartUp.h"

#include "Dialogs.h"
#include "Form1.h"
#include "LanguageINI.h"
#include "PictureBrowser.h"
#include "SkinWidgets.h"
#include "define_global_vars.h"
#include "inimod.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <cstdio>
#include <memory>

namespace {

const QString General = QStringLiteral("Allgemein");
const QString Language = QStringLiteral("Language");
const QString True = QStringLiteral("true");
const QString False = QStringLiteral("false");

// The settings as read at the start of form_load: the file is read once, however
// large it is, and every key comes from that one reading.
profile::Document &loadedSettings()
{
    static profile::Document settings;
    return settings;
}

QString setting(const char *key)
{
    return loadedSettings().value(General, QString::fromLatin1(key));
}

QString languageText(const char *key)
{
    return ReadLanguageText(Language, QString::fromLatin1(key));
}

// One button picture from the language folder, or the start-up ends.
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
    return QPixmap::fromImage(image);
}

void applyOutputSettings(Form1 &form)
{
    const QString sameDirectory = setting("same_directory");
    if (sameDirectory == False) {
        form.gleicher_ordner_no->show();
        form.gleicher_ordner_yes->hide();
        form.neuer_ordner_yes->show();
        form.neuer_ordner_no->hide();
        form.neuer_ordner->setEnabled(true);
        form.cf_no->show();
        form.custom_folder->hide();
    } else if (sameDirectory == True) {
        form.gleicher_ordner_no->hide();
        form.gleicher_ordner_yes->show();
        form.neuer_ordner_yes->hide();
        form.neuer_ordner_no->show();
        form.cf_no->show();
        form.custom_folder->hide();
    }

    form.neuer_ordner->setText(setting("new_directory_name"));

    const QString skipSmaller = setting("override_smaller_pictures");
    if (skipSmaller == True) {
        form.kleinere_yes->show();
        form.kleinere_no->hide();
    } else if (skipSmaller == False) {
        form.kleinere_yes->hide();
        form.kleinere_no->show();
    }

    const QString customFolder = setting("cfyn");
    if (customFolder == True) {
        form.gleicher_ordner_no->show();
        form.gleicher_ordner_yes->hide();
        form.neuer_ordner_yes->hide();
        form.neuer_ordner_no->show();
        form.cf_yes->show();
        form.custom_folder->show();
        form.cf_path->setText(setting("custom_folder"));
    } else if (customFolder == False) {
        form.custom_folder->hide();
        form.cf_yes->hide();
        form.cf_no->show();
    }
}

void applyLanguage(Form1 &form)
{
    form.Optionen01->setText(languageText("NEUE_BILDBREITE"));
    form.Optionen02->setText(languageText("SELBER_ORDNER"));
    form.Optionen03->setText(languageText("NEUER_ORDNER"));
    form.ordner_name->setText(languageText("ORDNER_NAME"));
    form.bereits_kleinere->setText(languageText("BEREITS_KLEINERE"));

    LanguageTexts.BEARBEITE = languageText("BEARBEITE");
    LanguageTexts.FILES_READY = languageText("FILES_READY");
    LanguageTexts.FEHLER_BEIM_UMWANDELN = languageText("FEHLER_BEIM_UMWANDELN");
    LanguageTexts.NO_PICTURES_SELECTED = languageText("NO_PICTURES_SELECTED");
    LanguageTexts.KEIN_ORDNER = languageText("KEIN_ORDNER");
    LanguageTexts.SETTINGS_NOT_SAVED = languageText("SETTINGS_NOT_SAVED");
    LanguageTexts.BATCH_STOPPED = languageText("BATCH_STOPPED");

    form.custom_folder->setText(languageText("CHOOSE_CUSTOM_DIRECTORY"));
    form.existing_folder->setText(languageText("CUSTOM_DIRECTORY"));
}

void loadButtonPictures(Form1 &form)
{
    const std::pair<PictureButton *, const char *> buttons[] = {
        {form.loeschen, "loeschen"},   {form.Command4, "aktualisieren"}, {form.select_all, "auswaehlen"},
        {form.optionen, "optionen"},   {form.Command2, "hilfe"},         {form.umwandeln_button, "umwandeln"},
        {form.settings, "speichern"},
    };
    for (const auto &[button, stem] : buttons) {
        const QPixmap normal = readButtonPicture(LanguageFolder() + QLatin1String(stem) + QLatin1String("01.jpg"));
        const QPixmap second = readButtonPicture(LanguageFolder() + QLatin1String(stem) + QLatin1String("02.jpg"));
        button->setPictures(normal, second);
    }
}

// A language the settings do not name, or name without a folder, gives way to
// the shipped one; the settings file itself is left as it is until a save.
void chooseLanguage()
{
    const QString asked = setting("language");
    CurrentLanguage = usableLanguage(asked);
    if (CurrentLanguage.isEmpty()) {
        throw StartUpError(QStringLiteral("Skalvo cannot start: the settings file \"%1\" asks for the language "
                                          "\"%2\", and no language folder under \"%3\" can be used.")
                               .arg(QDir::toNativeSeparators(settingsReadPath()), asked,
                                    QDir::toNativeSeparators(applicationFolder() + QStringLiteral("/lang"))));
    }
}

// The picture given on the command line, selected and scrolled to; a file that
// the list does not show (no picture) selects nothing.
void selectPicture(FileListBox &list, const QString &name)
{
    for (int i = 0; i < list.ListCount(); ++i) {
        if (list.List(i) == name) {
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
    loadedSettings() = readSettings();
    const auto release = qScopeGuard([] { loadedSettings() = profile::Document(); });
    form.setHeightTwips(4215.0f);
    form.neue_breite->setText(setting("new_picture_width"));
    form.neue_breite->setEnabled(true);
    applyOutputSettings(form);
    chooseLanguage();
    applyLanguage(form);
    loadButtonPictures(form);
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
    const std::unique_ptr<Form1> form = startWindow(commandLine, barFactory);
    if (!form)
        return 1;
    // Only the start is guarded: what fails while the program runs is no
    // failure to start, and is not reported as one.
    return QApplication::exec();
}
