// Drives a batch over a folder of photographs and reports how long it took.
//
//   batch_bench --window APPDIR FOLDER     the real main window, offscreen: the
//                                          folder chosen, all selected, convert
//                                          clicked; output into FOLDER/bench_out
//   batch_bench --component APPDIR FOLDER OUTDIR
//                                          ConvertEx called through the
//                                          component as the batch calls it
//   batch_bench --check FOLDER OUTDIR      only counts the outputs in OUTDIR
//                                          of the pictures in FOLDER (after
//                                          skalvo convert)
//
// Each prints one line "seconds: S pictures: N missing: M messages: K": M
// pictures without an output exactly 500 pixels wide, K failure messages
// (--check: seconds and messages 0). --window then prints "memory:" (the
// largest resident memory in the first and the last tenth of the pictures),
// "shown:" (how many pictures' names and counts were painted) and "phases:"
// (start-up, batch and counting the outputs, in milliseconds). Folders may be
// given relative to the working folder.

#include "Dialogs.h"
#include "Form1.h"
#include "ImagingComponent.h"
#include "PictureFiles.h"
#include "PictureBrowser.h"
#include "PictureLoader.h"
#include "SkinWidgets.h"
#include "StartUp.h"
#include "com/Automation.h"
#include "com/DialogBridge.h"
#include "inimod.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include <unistd.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint32 kWidth = 500;

void report(double seconds, int pictures, int missing, int messages)
{
    std::printf("seconds: %.3f pictures: %d missing: %d messages: %d\n", seconds, pictures, missing, messages);
    std::fflush(stdout);
}

// Every output is exactly 500 pixels wide; returns how many are. The outputs
// keep their sources' names, so the file list's own rule finds them, in any
// case (a.JPG as well as a.jpg).
int countExactOutputs(const QString &folder)
{
    int exact = 0;
    const filepath::Path path = filepath::Path::fromText(folder);
    for (const batch::FolderEntry &file : batch::pictureFiles(path)) {
        // Opened by its bytes: Qt would look for a name that is not UTF-8 under another name.
        const int fd = ::open((path / file.name).c_str(), O_RDONLY | O_CLOEXEC);
        QFile output;
        if (fd >= 0 && output.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            exact += QImageReader(&output).size().width() == kWidth ? 1 : 0;
        else if (fd >= 0)
            ::close(fd);
    }
    return exact;
}

int runCheck(const QString &folder, const QString &outFolder)
{
    const int pictures = int(batch::pictureFiles(filepath::Path::fromText(folder)).size());
    report(0, pictures, pictures - countExactOutputs(outFolder), 0);
    return 0;
}

int runComponent(const QString &appFolder, const QString &folder, const QString &outFolder)
{
    qputenv("SKALVO_COMPONENT_REGISTRY", QDir(appFolder).filePath("components.ini").toLocal8Bit());
    QDir().mkpath(outFolder);
    const filepath::Path from = filepath::Path::fromText(folder);
    const filepath::Path into = filepath::Path::fromText(outFolder);
    QList<filepath::Path> names;
    for (const batch::FolderEntry &file : batch::pictureFiles(from))
        names.append(file.name);

    QElapsedTimer timer;
    timer.start();
    com::Created component = batch::createImagingComponent();
    if (!component) {
        std::fprintf(stderr, "%s\n", qPrintable(component.error));
        return 2;
    }
    int failures = 0;
    for (const filepath::Path &name : names) {
        const picture::Extent extent = picture::LoadPicture((from / name).text());
        if (!extent.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(extent.error));
            ++failures;
            continue;
        }
        const qint32 width = picture::himetricToPixels(extent.widthHimetric);
        const qint32 height = picture::himetricToPixels(extent.heightHimetric);
        const float ratio = float(double(width) / double(height));
        const qint32 newHeight = qint32(std::nearbyint(double(kWidth) / double(ratio)));
        const batch::ConversionOutcome outcome =
            batch::convertPicture(component.object, {from / name, into / name, kWidth, newHeight});
        if (!outcome.written()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name.shown()), qPrintable(outcome.failure));
            ++failures;
        }
    }
    component.object.reset();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const int exact = countExactOutputs(outFolder);
    report(seconds, int(names.size()), int(names.size()) - exact, failures);
    return 0;
}

// The resident memory of this process in kilobytes, read from /proc/self/statm,
// which is kept open: the window's thread samples it while the batch runs, and
// opening and parsing /proc/self/status each time (every 2 ms, as the bench once
// did) cost that thread about a tenth of a second over the shipped set, counted
// against the window.
class ResidentMemory {
public:
    ResidentMemory() : m_statm(QStringLiteral("/proc/self/statm"))
    {
        if (!m_statm.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            std::fprintf(stderr, "cannot read /proc/self/statm: memory is not sampled\n");
    }

    long kilobytes()
    {
        char text[128];
        if (!m_statm.isOpen() || !m_statm.seek(0))
            return 0;
        const qint64 length = m_statm.read(text, sizeof text - 1);
        if (length <= 0)
            return 0;
        text[length] = '\0';
        long sizePages = 0;
        long residentPages = 0;
        if (std::sscanf(text, "%ld %ld", &sizePages, &residentPages) != 2)
            return 0;
        return residentPages * (m_pageBytes / 1024);
    }

private:
    QFile m_statm;
    const long m_pageBytes = ::sysconf(_SC_PAGESIZE);
};

// The largest resident memory seen while the first and while the last tenth of
// the pictures were being done, read from the progress text "done/all | p%".
class MemoryByProgress {
public:
    explicit MemoryByProgress(const QLabel *progress) : m_progress(progress) {}

    void sample()
    {
        const QStringList counts = m_progress->text().section(QLatin1Char(' '), 0, 0).split(QLatin1Char('/'));
        const double all = counts.value(1).toDouble();
        if (counts.size() != 2 || all <= 0)
            return;
        const double done = counts.value(0).toDouble() / all;
        const long rss = m_memory.kilobytes();
        if (done <= 0.1)
            m_first = std::max(m_first, rss);
        else if (done >= 0.9)
            m_last = std::max(m_last, rss);
    }

    void report() const
    {
        // "-" where no sample fell (a batch of few pictures, or a short tenth).
        const auto megabytes = [](long kilobytes) {
            return kilobytes > 0 ? QByteArray::number(qlonglong(kilobytes / 1024)) : QByteArray("-");
        };
        std::printf("memory: first-tenth %s MB last-tenth %s MB\n", megabytes(m_first).constData(),
                    megabytes(m_last).constData());
        std::fflush(stdout);
    }

private:
    const QLabel *m_progress;
    ResidentMemory m_memory;
    long m_first = 0;
    long m_last = 0;
};

// What the window painted of a label while the batch ran: each distinct text
// it showed, so that the bench sees the progress shown as it goes, not only
// its end. After each paint it calls painted(), where the bench looks at the
// window.
class PaintedTexts : public QObject {
public:
    PaintedTexts(QLabel *label, std::function<void()> painted) : m_label(label), m_painted(std::move(painted))
    {
        label->installEventFilter(this);
    }

    qsizetype count(const std::function<bool(const QString &)> &shown) const
    {
        return std::count_if(m_texts.cbegin(), m_texts.cend(), shown);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint) {
            m_texts.insert(m_label->text());
            m_painted();
        }
        return false;
    }

private:
    QLabel *m_label;
    std::function<void()> m_painted;
    QSet<QString> m_texts;
};

// Where the window's process spends its time, in milliseconds from main():
// building and showing the window up to the click, the batch from the click to
// the closing text, and counting the outputs afterwards.
void reportPhases(qint64 startUp, qint64 batch, qint64 check)
{
    std::printf("phases: start-up %lld ms batch %lld ms check %lld ms\n", qlonglong(startUp), qlonglong(batch),
                qlonglong(check));
    std::fflush(stdout);
}

int runWindow(const QString &appFolder, const QString &folder, const QElapsedTimer &sinceMain)
{
    setApplicationFolder(appFolder);
    qputenv("SKALVO_COMPONENT_REGISTRY", QDir(appFolder).filePath("components.ini").toLocal8Bit());
    int messages = 0;
    QEventLoop loop;
    // The batch ends at a failure without a closing text.
    dialogs::setMessageHandler([&messages, &loop](const dialogs::Message &message) {
        ++messages;
        std::fprintf(stderr, "message: %s\n", qPrintable(message.text));
        loop.quit();
    });

    Form1 form;
    form_load(form);
    form.show();
    QCoreApplication::processEvents();

    const QString outName = QStringLiteral("bench_out");
    form.neue_breite->setText(QString::number(kWidth));
    // The options as a user sets them on the panel: every picture into a new subfolder.
    batch::RunOptions chosen = form.runOptions();
    chosen.setSkipSmaller(false);
    chosen.choose(batch::OutputChoice::NewSubfolder);
    chosen.subfolderName = outName;
    form.setRunOptions(chosen);
    form.Dir1->setPath(folder);
    form.select_all->click();
    const int pictures = form.File1->ListCount();

    // The batch runs from the window's event loop. Whenever the window paints
    // its count or its picture text, the bench samples the memory (no growth
    // from picture to picture means the last tenth of the pictures needs no
    // more than the first tenth) and looks for the closing text. It polls
    // nothing: a timer every 2 ms cost the window's thread a quarter of a
    // second in 190 pictures, and woke it 500 times a second.
    MemoryByProgress memory(form.status_prozent);
    const QString closing = form.languageTexts().FILES_READY;
    const QString allDone = QStringLiteral("%1/%1 | 100%").arg(pictures);
    const auto look = [&] {
        memory.sample();
        if (form.cur_work_on->text().startsWith(closing) && form.status_prozent->text() == allDone)
            loop.quit();
    };
    const PaintedTexts paintedNames(form.cur_work_on, look);
    const PaintedTexts paintedProgress(form.status_prozent, look);

    const qint64 clicked = sinceMain.elapsed();
    QElapsedTimer timer;
    timer.start();
    form.umwandeln_button->click();
    if (messages == 0) // a failure before the first picture shows its message within the click
        loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 ended = sinceMain.elapsed();

    const int exact = countExactOutputs(QDir(folder).filePath(outName));
    report(seconds, pictures, pictures - exact, messages);
    memory.report();
    // Each picture's name and each count (the first is "1/N") painted at least once.
    const QString working = form.languageTexts().BEARBEITE + QStringLiteral(": ");
    const QString ofAll = QStringLiteral("/%1 | ").arg(pictures);
    std::printf("shown: names %lld of %d, counts %lld of %d\n",
                qlonglong(paintedNames.count([&](const QString &text) { return text.startsWith(working); })), pictures,
                qlonglong(paintedProgress.count([&](const QString &text) { return text.contains(ofAll); })), pictures);
    reportPhases(clicked, ended - clicked, sinceMain.elapsed() - ended);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The components' dialogs are the window's, as in the program.
    com::installHostDialogs(&com::hostDialogs());
    // The batch makes the picture folder the working folder; every folder is
    // taken as absolute first, so that a relative one still names the same folder.
    QStringList args = app.arguments();
    for (qsizetype i = 2; i < args.size(); ++i)
        args[i] = QFileInfo(args[i]).absoluteFilePath();
    if (args.size() == 5 && args[1] == "--component")
        return runComponent(args[2], args[3], args[4]);
    if (args.size() == 4 && args[1] == "--window")
        return runWindow(args[2], args[3], sinceMain);
    if (args.size() == 4 && args[1] == "--check")
        return runCheck(args[2], args[3]);
    std::fprintf(stderr, "usage: batch_bench --window APPDIR FOLDER | --component APPDIR FOLDER OUTDIR"
                         " | --check FOLDER OUTDIR\n");
    return 1;
}
