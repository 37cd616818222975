// skalvo-screenshots <out-dir>
//
// Renders what a user sees, offscreen, into <out-dir>:
//   main-<language>.png          the main window during a conversion
//   main-<language>-options.png  the main window with the options panel open
//   credits.png                  the credits window
// The settings and languages are the shipped ones (app/appfolder); the
// progress bar is the real control, created by name through the registry.

#include "Credits.h"
#include "Form1.h"
#include "SkinWidgets.h"
#include "StartUp.h"
#include "inimod.h"
#include "com/Automation.h"
#include "com/DialogBridge.h"
#include "qbProgressBar/Identity.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QStringList Languages = {QStringLiteral("Deutsch"), QStringLiteral("English")};

bool fail(const QString &message)
{
    std::fprintf(stderr, "skalvo-screenshots: %s\n", qPrintable(message));
    return false;
}

// A few pictures for the file list to show.
void makeSamplePictures(const QString &folder)
{
    QDir().mkpath(folder);
    const QList<std::pair<const char *, QColor>> pictures = {
        {"Beach.jpg", QColor(70, 140, 200)},     {"Harbour at dusk.jpg", QColor(200, 110, 60)},
        {"Lighthouse.jpg", QColor(230, 230, 220)}, {"Market.jpg", QColor(180, 60, 70)},
        {"Old town.jpg", QColor(150, 120, 90)},  {"Sunset.jpg", QColor(250, 150, 40)},
        {"Village.bmp", QColor(90, 150, 80)},
    };
    for (const auto &[name, colour] : pictures) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        image.save(folder + QLatin1Char('/') + QLatin1String(name));
    }
    QDir(folder).mkdir(QStringLiteral("Resized"));
}

// An application folder with the shipped settings in the given language.
bool layOutApplicationFolder(const QString &folder, const QString &language)
{
    const QString shipped = QStringLiteral(SKALVO_SHIPPED_FOLDER);
    if (!QFile::copy(shipped + QStringLiteral("/config.ini"), folder + QStringLiteral("/config.ini")))
        return fail(QStringLiteral("cannot copy the shipped config.ini from %1").arg(shipped));
    if (!QFile::link(shipped + QStringLiteral("/lang"), folder + QStringLiteral("/lang")))
        return fail(QStringLiteral("cannot link the shipped languages"));
    setApplicationFolder(folder);
    return WriteIni(QStringLiteral("Allgemein"), QStringLiteral("language"), language);
}

bool save(QWidget &window, const QString &file)
{
    if (!window.grab().save(file))
        return fail(QStringLiteral("cannot write %1").arg(file));
    std::printf("%s\n", qPrintable(file));
    return true;
}

bool shootLanguage(const QString &language, const QString &outDir, bool withCredits)
{
    QTemporaryDir folder;
    if (!folder.isValid() || !layOutApplicationFolder(folder.path(), language))
        return false;

    Form1 form;
    form_load(form);
    form.showWindow();
    QCoreApplication::processEvents();

    // In the middle of a run: a few pictures chosen, the bar at 40 %.
    for (int row = 0; row < 3 && row < form.File1->count(); ++row)
        form.File1->item(row)->setSelected(true);
    form.cur_work_on->setText(QStringLiteral("%1: %2").arg(language == QLatin1String("Deutsch")
                                                                ? QStringLiteral("Bearbeite")
                                                                : QStringLiteral("Processing"),
                                                            QStringLiteral("Harbour at dusk.jpg")));
    form.status_prozent->setText(QStringLiteral("2/5 | 40%"));
    com::putProperty(form.progress02, qb::DispIdValue, QVariant::fromValue(qint16(40)));
    QCoreApplication::processEvents();
    if (!save(form, QStringLiteral("%1/main-%2.png").arg(outDir, language.toLower())))
        return false;

    form.optionen->click();
    QCoreApplication::processEvents();
    if (!save(form, QStringLiteral("%1/main-%2-options.png").arg(outDir, language.toLower())))
        return false;

    if (withCredits) {
        form.info->clicked();
        QCoreApplication::processEvents();
        if (!save(*form.creditsWindow(), outDir + QStringLiteral("/credits.png")))
            return false;
    }
    setApplicationFolder(QString());
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SKALVO_COMPONENT_REGISTRY"))
        qputenv("SKALVO_COMPONENT_REGISTRY", SKALVO_COMPONENT_REGISTRY_FILE);
    QApplication app(argc, argv);
    // The control's dialogs are the window's, as in the program.
    com::installHostDialogs(&com::hostDialogs());
    if (argc != 2) {
        std::fprintf(stderr, "usage: skalvo-screenshots <out-dir>\n");
        return 2;
    }
    const QString outDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(outDir)) {
        fail(QStringLiteral("cannot make %1").arg(outDir));
        return 1;
    }

    // The lists show the working folder at start: a plain folder name reads
    // better in the pictures than a temporary one.
    QTemporaryDir pictures(QDir::tempPath() + QStringLiteral("/Pictures-XXXXXX"));
    QString root = QDir::tempPath() + QStringLiteral("/Pictures");
    const bool ownRoot = QDir().mkdir(root);
    if (!ownRoot)
        root = pictures.path();
    const QString holiday = root + QStringLiteral("/Holiday 2026");
    makeSamplePictures(holiday);
    QDir::setCurrent(holiday);
    const auto removeOwnRoot = qScopeGuard([&] {
        if (ownRoot)
            QDir(root).removeRecursively();
    });

    try {
        for (const QString &language : Languages) {
            if (!shootLanguage(language, outDir, language == Languages.last()))
                return 1;
        }
    } catch (const StartUpError &error) {
        fail(error.message());
        return 1;
    }
    return 0;
}
