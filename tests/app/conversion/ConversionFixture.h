#pragma once
// Stand-ins for the bar control and the imaging component, a main window
// cut down to what the conversion reaches, and picture files to work on.

#include "FakeBar.h"
#include "FakeImaging.h"
#include "com/Component.h"
#include "ConversionView.h"
#include "Dialogs.h"
#include "LanguageINI.h"
#include "RunOptions.h"
#include "TestFiles.h"
#include "define_global_vars.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

// Clicks the convert button and lets the window's event loop run until the
// batch has ended.
inline void runBatch(ConversionView &view)
{
    umwandeln_button_Click(view);
    QTRY_VERIFY_WITH_TIMEOUT(view.runningBatch.isNull(), 60000);
}

inline LanguageTexts germanTexts()
{
    LanguageTexts texts;
    texts.CurrentLanguage = QStringLiteral("Deutsch");
    texts.BEARBEITE = QStringLiteral("Bearbeite");
    texts.FILES_READY = QStringLiteral("Fertig: ");
    texts.FEHLER_BEIM_UMWANDELN = QStringLiteral("Fehler beim Umwandeln");
    texts.NO_PICTURES_SELECTED = QStringLiteral("Keine Bilder ausgew\u00E4hlt");
    texts.KEIN_ORDNER = QStringLiteral("Kein Ordner gew\u00E4hlt");
    texts.BATCH_STOPPED = QStringLiteral("Abgebrochen: ");
    return texts;
}

// Writes a picture of the given size; the format follows from the name
// unless given.
inline bool writePicture(const QString &path, int width, int height, const char *format = nullptr)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image.save(path, format);
}

// The bytes of such a picture, in the format given, for a table of cases.
inline QByteArray pictureBytes(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QStringList entries(const FileListBox &list)
{
    QStringList names;
    for (int index = 0; index < list.ListCount(); ++index)
        names << list.List(index);
    return names;
}

// The controls of the main window that the conversion reaches, on one form,
// with the window's options and language texts.
class ViewFixture {
public:
    using Output = batch::OutputChoice;

    // createComponent: how the batch makes its imaging component (fakeImaging(log)).
    explicit ViewFixture(const batch::ComponentFactory &createComponent = {})
        : bar(std::make_shared<FakeBar>())
    {
        view.createComponent = createComponent;
        options.subfolderName = QStringLiteral("klein");
        view.options = &options;
        view.texts = &texts;
        view.form = &form;
        view.Drive1 = new DriveListBox(&form);
        view.Dir1 = new DirListBox(&form);
        view.File1 = new FileListBox(&form);
        view.cur_work_on = new QLabel(&form);
        view.status_prozent = new QLabel(&form);
        view.neue_breite = new QLineEdit(QStringLiteral("500"), &form);
        view.progress02 = bar;
        connectPictureBrowser(view);
        setSkipSmaller(false);
        setOutput(Output::SameFolder);
        dialogs::setMessageHandler([this](const dialogs::Message &message) {
            messages << message;
            shown << QStringLiteral("box: ") + message.text;
        });
        bar->onValue = [this](const QVariant &value) {
            shown << view.cur_work_on->text() + QStringLiteral(" ~ ") + view.status_prozent->text()
                    + QStringLiteral(" @") + value.toString();
            if (afterProgress)
                afterProgress(value.toInt());
        };
    }
    ~ViewFixture() { dialogs::setMessageHandler({}); }

    // Points the browser at the fixture's picture folder.
    // Writes 64 x 48 pictures of these names into the picture folder.
    bool addPictures(std::initializer_list<const char *> names)
    {
        for (const char *name : names) {
            if (!writePicture(picture(QString::fromLatin1(name)), 64, 48))
                return false;
        }
        return true;
    }

    void openPictures()
    {
        view.Dir1->setPath(pictures.path());
    }
    void setSkipSmaller(bool on) { options.setSkipSmaller(on); }
    void setOutput(Output output) { options.choose(output); }
    void select(const QStringList &names)
    {
        for (int index = 0; index < view.File1->ListCount(); ++index)
            view.File1->setSelected(index, names.contains(view.File1->List(index)));
    }
    QString picture(const QString &name) const { return pictures.filePath(name); }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const dialogs::Message &message : messages)
            texts << message.text;
        return texts;
    }

    QTemporaryDir pictures;
    QWidget form;
    batch::RunOptions options;
    LanguageTexts texts = germanTexts();
    ConversionView view;
    std::shared_ptr<FakeBar> bar;
    QList<dialogs::Message> messages;
    // What the window showed, in order: both labels at each bar value
    // ("Bearbeite: a.bmp ~ 1/4 | 25% @50"), and each message box ("box: text").
    QStringList shown;
    // Runs on the window's thread at each bar value, after it is recorded.
    std::function<void(int percent)> afterProgress;
};
