// The options of a run as a value: what start-up makes of each settings file,
// including the odd ones, how that value looks on the option pictures, and
// what the save button then writes, all without the main window.

#include "OptionsPanel.h"
#include "ProfileFile.h"
#include "RunOptions.h"
#include "Settings.h"
#include "inimod.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using batch::OutputChoice;
using batch::RunOptions;
using batch::Toggle;

namespace {

// The settings a file with these "key=value" lines gives.
Settings settingsOf(const QStringList &lines)
{
    profile::Document file;
    // Puts the lines under the [Allgemein] header with a final newline, so an empty list gives a
    // section with no keys.
    file.setContents(("[Allgemein]\n" + lines.join('\n') + '\n').toUtf8());
    return Settings::read(file);
}

// Plain widgets in place of the panel's pictures and controls.
struct Pictures {
    // Parent of every widget made below, so the struct's destruction deletes them all; pictures
    // only points at them.
    QWidget panel;
    OptionPictures pictures;

    Pictures()
    {
        // Each picture gets an object name so shown() can report it by name.
        const auto picture = [this](const char *name) {
            auto *widget = new QWidget(&panel);
            widget->setObjectName(QString::fromLatin1(name));
            return widget;
        };
        // The braced list fills OptionPictures in order: yes, no and pressed picture for each of
        // four toggles, then the three controls.
        pictures = {picture("gleicher_ordner_yes"), picture("gleicher_ordner_no"), picture("same_dir_mousedown"),
                    picture("neuer_ordner_yes"),    picture("neuer_ordner_no"),    picture("new_dir_mousedown"),
                    picture("cf_yes"),              picture("cf_no"),              picture("cf_mousedown"),
                    picture("kleinere_yes"),        picture("kleinere_no"),        picture("kleinere_mousedown"),
                    new QLineEdit(&panel),          new QPushButton(&panel),       new QLabel(&panel)};
        // Only this control gets a name, so it is the only control whose visibility shown() lists;
        // the other two are reported by enabled state and text.
        pictures.custom_folder->setObjectName("custom_folder");
    }

    // The pictures and controls shown, in panel order, and the two texts.
    QString shown() const
    {
        QStringList names;
        // children() keeps creation order, which is the order of the list above, so the string
        // always comes out in the same order.
        for (QObject *child : panel.children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            // isHidden rather than isVisible: the panel is never shown, so isVisible would be
            // false for every child.
            if (widget && !widget->objectName().isEmpty() && !widget->isHidden())
                names << widget->objectName();
        }
        // The enabled state is added only when on, as "name enabled".
        if (pictures.neuer_ordner->isEnabled())
            names << "name enabled";
        // Both texts always end the string, even empty, as "name= folder=".
        names << "name=" + pictures.neuer_ordner->text() << "folder=" + pictures.cf_path->text();
        return names.join(' ');
    }
};

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes, so a save that wrote nothing fails the
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRunOptions : public QObject {
    Q_OBJECT

private slots:
    void startUpStatesShowAndSave_data();
    void startUpStatesShowAndSave();
    void pressShowsOnlyThePressedPicture_data();
    void pressShowsOnlyThePressedPicture();
    void choosingLeavesNoTraceOfTheStart_data();
    void choosingLeavesNoTraceOfTheStart();
};

void TestRunOptions::startUpStatesShowAndSave_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("saved"); // into no settings file, with the width 640

    // No keys give the options as created: both same-folder pictures shown, the custom-folder pair
    // hidden, and no cfyn in the save.
    QTest::newRow("no keys: as created")
        << QStringList{}
        << "gleicher_ordner_yes gleicher_ordner_no neuer_ordner_no kleinere_no name= folder="
        << QByteArray("new_picture_width=640\nsame_directory=true\noverride_smaller_pictures=false\n");
    // Only lower-case true and false are taken as values, so these keys change nothing, and
    // custom_folder without a valid cfyn is not taken either.
    QTest::newRow("capitals are no value: as created")
        << QStringList{"same_directory=TRUE", "override_smaller_pictures=True", "cfyn=TRUE", "custom_folder=/srv/out"}
        << "gleicher_ordner_yes gleicher_ordner_no neuer_ordner_no kleinere_no name= folder="
        << QByteArray("new_picture_width=640\nsame_directory=true\noverride_smaller_pictures=false\n");
    // cfyn=false makes cf_no visible, and the save then writes cfyn=false, which as created it
    // leaves out.
    QTest::newRow("only cfyn false")
        << QStringList{"cfyn=false"}
        << "gleicher_ordner_yes gleicher_ordner_no neuer_ordner_no cf_no kleinere_no name= folder="
        << QByteArray("new_picture_width=640\nsame_directory=true\noverride_smaller_pictures=false\ncfyn=false\n");
    // Both subfolder keys: the name field is enabled with its text, and the save writes
    // same_directory=false and the name.
    QTest::newRow("new subfolder")
        << QStringList{"same_directory=false", "new_directory_name=klein", "override_smaller_pictures=true",
                       "cfyn=false"}
        << "gleicher_ordner_no neuer_ordner_yes cf_no kleinere_yes name enabled name=klein folder="
        << QByteArray("new_picture_width=640\nsame_directory=false\nnew_directory_name=klein\n"
                      "override_smaller_pictures=true\ncfyn=false\n");
    // cfyn=true wins over same_directory=false: cf_yes and cf_no both show and the save leaves out
    // same_directory and the name, though the name field keeps its text and stays enabled.
    QTest::newRow("custom folder over the new subfolder")
        << QStringList{"same_directory=false", "new_directory_name=klein", "cfyn=true", "custom_folder=/srv/out"}
        << "gleicher_ordner_no neuer_ordner_no cf_yes cf_no kleinere_no custom_folder name enabled name=klein "
           "folder=/srv/out"
        << QByteArray("new_picture_width=640\noverride_smaller_pictures=false\ncfyn=true\ncustom_folder=/srv/out\n");
    // With same_directory=true instead, the name field stays disabled and empty.
    QTest::newRow("custom folder over the same folder")
        << QStringList{"same_directory=true", "cfyn=true", "custom_folder=/srv/out"}
        << "gleicher_ordner_no neuer_ordner_no cf_yes cf_no kleinere_no custom_folder name= folder=/srv/out"
        << QByteArray("new_picture_width=640\noverride_smaller_pictures=false\ncfyn=true\ncustom_folder=/srv/out\n");
    // cfyn=true without a path still saves custom_folder, empty; unlike the two rows above, cf_no
    // stays hidden.
    QTest::newRow("custom folder alone, without its path")
        << QStringList{"cfyn=true"}
        << "gleicher_ordner_no neuer_ordner_no cf_yes kleinere_no custom_folder name= folder="
        << QByteArray("new_picture_width=640\noverride_smaller_pictures=false\ncfyn=true\ncustom_folder=\n");
}

void TestRunOptions::startUpStatesShowAndSave()
{
    QFETCH(QStringList, settings);
    QFETCH(QByteArray, saved);
    // applySettings returns a new value from a given start, here the state as created.
    const RunOptions options = batch::applySettings(RunOptions::asCreated(), settingsOf(settings));
    Pictures pictures;

    showOptions(options, pictures.pictures);
    QTEST(pictures.shown(), "shown");

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    setApplicationFolder(folder.path());
    // Writes config.ini in the application folder set just above; resetting the folder right after
    // keeps later saves out of the temporary folder, which is removed when it goes out of scope.
    const bool written = batch::settingsToSave(options, "640").save();
    setApplicationFolder(QString());
    QVERIFY(written);
    // The save writes only the keys the options decide, under the section header, with the width
    // as the text passed.
    QCOMPARE(contentsOf(folder.filePath("config.ini")), "[Allgemein]\n" + saved);
}

void TestRunOptions::pressShowsOnlyThePressedPicture_data()
{
    QTest::addColumn<int>("toggle");
    QTest::addColumn<QString>("shown");
    // Pressing a toggle replaces both its yes and no pictures by its pressed picture and leaves
    // the other toggles as chosen.
    QTest::newRow("same folder")
        << int(Toggle::SameFolder) << "same_dir_mousedown neuer_ordner_yes cf_no kleinere_yes name enabled name= folder=";
    QTest::newRow("custom folder")
        << int(Toggle::CustomFolder)
        << "gleicher_ordner_no neuer_ordner_yes cf_mousedown kleinere_yes name enabled name= folder=";
    QTest::newRow("skip smaller")
        << int(Toggle::SkipSmaller)
        << "gleicher_ordner_no neuer_ordner_yes cf_no kleinere_mousedown name enabled name= folder=";
}

void TestRunOptions::pressShowsOnlyThePressedPicture()
{
    QFETCH(int, toggle);
    RunOptions options = RunOptions::asCreated();
    // New subfolder with skip on, so every pressed picture differs from what the chosen state
    // shows.
    options.choose(OutputChoice::NewSubfolder);
    options.setSkipSmaller(true);
    options.press(Toggle(toggle));
    Pictures pictures;

    showOptions(options, pictures.pictures);

    QTEST(pictures.shown(), "shown");
    // Held down, the skip option is off for the batch and the save writes nothing for it.
    const bool skipHeld = Toggle(toggle) == Toggle::SkipSmaller;
    // For SkipSmaller pressed, skipsSmaller is false and the save has no override_smaller_pictures
    // key, even though setSkipSmaller(true) came first.
    QCOMPARE(options.skipsSmaller(), !skipHeld);
    QCOMPARE(batch::settingsToSave(options, "640").override_smaller_pictures.has_value(), !skipHeld);
    // The cell that was not pressed keeps the output as it was.
    QCOMPARE(options.output, OutputChoice::NewSubfolder);
}

void TestRunOptions::choosingLeavesNoTraceOfTheStart_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::newRow("as created") << QStringList{};
    QTest::newRow("custom folder over the new subfolder")
        << QStringList{"same_directory=false", "cfyn=true", "custom_folder=/srv/out"};
    QTest::newRow("custom folder alone") << QStringList{"cfyn=true"};
    QTest::newRow("new subfolder") << QStringList{"same_directory=false", "cfyn=false"};
}

// Whatever start-up left odd, a press and release on a choice gives that
// choice exactly as it gives it from any other state.
void TestRunOptions::choosingLeavesNoTraceOfTheStart()
{
    QFETCH(QStringList, settings);
    // The same two extra keys in every row, so the subfolder name and the skip option can be
    // checked after each choice.
    const RunOptions started = batch::applySettings(RunOptions::asCreated(), settingsOf(settings + QStringList{
        "new_directory_name=klein", "override_smaller_pictures=true"}));

    for (const OutputChoice output : {OutputChoice::SameFolder, OutputChoice::NewSubfolder, OutputChoice::CustomFolder}) {
        RunOptions fromStart = started;
        RunOptions fromElsewhere = started;
        // fromElsewhere first moves to another choice, NewSubfolder when the target is SameFolder
        // and SameFolder otherwise, so the two copies reach the target from different states.
        fromElsewhere.choose(output == OutputChoice::SameFolder ? OutputChoice::NewSubfolder : OutputChoice::SameFolder);
        for (RunOptions *options : {&fromStart, &fromElsewhere}) {
            // The press uses the Toggle with the same number as the choice, then choose completes
            // it.
            options->press(Toggle(int(output)));
            options->choose(output);
        }
        // Equal as whole values: nothing left odd by start-up survives the choice.
        QCOMPARE(fromStart, fromElsewhere);
        QCOMPARE(fromStart.subfolderNameEnabled, output == OutputChoice::NewSubfolder);
        QCOMPARE(fromStart.subfolderName, QString("klein"));
        // The custom folder path, like the subfolder name, is kept through every choice rather
        // than cleared.
        QCOMPARE(fromStart.customFolder, started.customFolder);
        QVERIFY(fromStart.skipsSmaller());
    }
}

QTEST_MAIN(TestRunOptions)
#include "tst_runoptions.moc"
