#pragma once
// What the picture browser, the progress display and the batch reach on the
// main window, and the window's handlers for them.

#include "BatchEngine.h"
#include "ImagingComponent.h"
#include "PictureBrowser.h"
#include "com/Component.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;
struct LanguageTexts;
namespace batch {
struct RunOptions;
}

struct ConversionView {
    QWidget *form = nullptr; // parent for message boxes
    DriveListBox *Drive1 = nullptr;
    DirListBox *Dir1 = nullptr;
    FileListBox *File1 = nullptr;
    QLabel *cur_work_on = nullptr, *status_prozent = nullptr;
    QLineEdit *neue_breite = nullptr;
    com::ObjectPtr progress02; // the bar control
    // The window's options and language texts, read when the batch needs them.
    const batch::RunOptions *options = nullptr;
    const LanguageTexts *texts = nullptr;
    // How the batch makes its imaging component (empty: by its programmatic
    // identifier) and how many pictures it converts at once: the program's
    // own unless a test gives its own.
    batch::ComponentFactory createComponent;
    batch::Tuning tuning;
    // The batch while it runs; it goes when it has ended.
    QPointer<QObject> runningBatch;
};

// Picture browser
void Drive1_Change(ConversionView &view);
void Dir1_Change(ConversionView &view);
void select_all_Click(ConversionView &view);
void Command4_Click(ConversionView &view);
void loeschen_Click(ConversionView &view);
// Connects Drive1's and Dir1's Change signals to their handlers. The view
// must outlive the two lists' connections.
void connectPictureBrowser(ConversionView &view);

// The batch: starts it and returns; it runs from the window's event loop and
// shows each picture there.
void umwandeln_button_Click(ConversionView &view);

// Sets the bar to the percent of AktDat out of AnzDat and returns the percent as text.
QString ShowProgress(const com::ObjectPtr &status, qint32 AktDat, qint32 AnzDat);
