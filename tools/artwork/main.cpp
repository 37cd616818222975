// Draws every picture that Skalvo and its progress bar library carry and writes them into the source
// tree, so that the artwork can be made again and changed in one place:
//     skalvo-artwork <source-dir>

#include "ButtonArtwork.h"
#include "ControlArtwork.h"
#include "ImageWriters.h"
#include "SkinArtwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QSvgGenerator>
#include <QTextStream>

namespace {

// One stream on stderr, made on first use and kept, so the usage message and every failure report
// share it.
QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Writes each file under the source folder, reports it on stdout or stderr and counts the
// failures; main takes its exit status from allWritten once every file has been tried.
class Output {
public:
    explicit Output(const QString &sourceDir) : m_root(sourceDir) {}

    // Each writer takes the path from prepare, so the file's folders exist before the write, and
    // hands the writer's result to save.
    void jpeg(const QString &relative, const QImage &image) { save(relative, writeJpeg(image, prepare(relative))); }
    void png(const QString &relative, const QImage &image) { save(relative, image.save(prepare(relative), "PNG")); }
    void gif(const QString &relative, const artwork::IndexedPicture &picture)
    {
        save(relative, artwork::writeGif(picture.image, prepare(relative), picture.transparentIndex));
    }
    void bmp4(const QString &relative, const QImage &image) { save(relative, artwork::writeBmp4(image, prepare(relative))); }
    void ico(const QString &relative, const QList<QImage> &images) { save(relative, artwork::writeIco(images, prepare(relative))); }
    // The product's mark as a drawing that scales to any size. Drawn as for the largest icon, so that
    // its hairlines are as fine as there.
    void svgBrandMark(const QString &relative)
    {
        constexpr int side = 256;
        QSvgGenerator generator;
        generator.setFileName(prepare(relative));
        generator.setSize(QSize(side, side));
        generator.setViewBox(QRect(0, 0, side, side));
        generator.setTitle(QStringLiteral("Skalvo"));
        QPainter painter;
        const bool started = painter.begin(&generator);
        if (started) {
            painter.setRenderHint(QPainter::Antialiasing);
            artwork::paintBrandMark(painter, QRectF(0, 0, side, side));
        }
        // The short circuit calls end only when begin succeeded, and the file counts as written
        // only when both did.
        save(relative, started && painter.end());
    }

    bool allWritten() const { return m_failures == 0; }

private:
    static bool writeJpeg(const QImage &image, const QString &path)
    {
        QImageWriter writer(path, "jpeg");
        writer.setQuality(95);
        return writer.write(image);
    }

    // Makes any missing folders on the way to the file. The result of mkpath is not checked: if it
    // fails, the write that follows fails and save records that.
    QString prepare(const QString &relative)
    {
        const QString path = m_root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return path;
    }

    // Only failures change state; a failed write does not stop the run, so one bad path still
    // leaves every other file written.
    void save(const QString &relative, bool written)
    {
        QTextStream out(stdout);
        if (written) {
            out << "wrote " << relative << Qt::endl;
            return;
        }
        err() << "could not write " << relative << Qt::endl;
        ++m_failures;
    }

    QDir m_root;
    int m_failures = 0;
};

// "name.ext" at scale 1, "name@2x.ext" at scale 2: the program picks by the screen's density.
QString atScale(const QString &relative, int scale)
{
    if (scale == 1)
        return relative;
    const qsizetype dot = relative.lastIndexOf(QLatin1Char('.'));
    return relative.left(dot) + QStringLiteral("@%1x").arg(scale) + relative.mid(dot);
}

// The two backgrounds come in from main, because writeButtons cuts the button faces out of the
// same images.
void writeSkin(Output &output, int scale, const QImage &mainBack, const QImage &optionsBack)
{
    const auto at = [scale](const char *relative) { return atScale(QLatin1String(relative), scale); };
    output.jpeg(at("app/skin/main_back.jpg"), mainBack);
    output.jpeg(at("app/skin/options_back.jpg"), optionsBack);
    output.jpeg(at("app/skin/credits_back.jpg"), artwork::creditsBackground(scale));
    output.gif(at("app/skin/close.gif"), artwork::closePicture(scale));
    output.gif(at("app/skin/toggle_yes.gif"), artwork::toggleYes(scale));
    output.gif(at("app/skin/toggle_no.gif"), artwork::toggleNo(scale));
    output.gif(at("app/skin/toggle_pressed.gif"), artwork::togglePressed(scale));
    output.png(at("app/skin/hand.png"), artwork::handCursor(scale));
}

void writeButtons(Output &output, int scale, const QImage &mainBack, const QImage &optionsBack)
{
    const QList<artwork::ButtonLayout> &layouts = artwork::buttonSpecs();
    for (const artwork::Language &language : artwork::languages()) {
        for (qsizetype i = 0; i < layouts.size(); ++i) {
            const artwork::ButtonLayout &layout = layouts[i];
            // Each button is cut from the surface it lies on, so its picture blends into the
            // background around it.
            const QImage &surface = layout.surface == artwork::ButtonSurface::MainArea ? mainBack : optionsBack;
            // The place is in window pixels, so it is scaled to device pixels: a place at (10, 20)
            // sized 30 x 10 cuts (20, 40) sized 60 x 20 at scale 2.
            QImage backdrop = surface.copy(QRect(layout.place.topLeft() * scale, layout.place.size() * scale));
            // The piece keeps the ratio, so buttonPicture can paint on it in window pixels at
            // either scale.
            backdrop.setDevicePixelRatio(scale);
            // labels is indexed by the layout's position, so each language needs a label for every
            // layout.
            const QString stem = QStringLiteral("app/appfolder/lang/%1/%2").arg(language.folder, layout.fileStem);
            // The 01 and 02 files differ only in buttonPicture's last argument.
            output.jpeg(atScale(stem + QStringLiteral("01.jpg"), scale),
                        artwork::buttonPicture(backdrop, language.labels[i], layout.primary, false));
            output.jpeg(atScale(stem + QStringLiteral("02.jpg"), scale),
                        artwork::buttonPicture(backdrop, language.labels[i], layout.primary, true));
        }
    }
}

// The window's icon file, and the menu entry's icon in every size of the desktop's icon theme.
void writeIcons(Output &output)
{
    // The 16 pixel entry comes from windowIcon's mark redrawn on the pixel grid; 32 and 48 come
    // from the scaled drawing.
    output.ico(QStringLiteral("app/skin/skalvo.ico"),
               {artwork::windowIcon(16), artwork::windowIcon(32), artwork::windowIcon(48)});
    const QString theme = QStringLiteral("app/appfolder/desktop/hicolor/");
    const QString name = QStringLiteral("/apps/example.skalvo.Skalvo");
    // At size 48 this gives "app/appfolder/desktop/hicolor/48x48/apps/example.skalvo.Skalvo.png".
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        output.png(theme + QStringLiteral("%1x%1").arg(size) + name + QStringLiteral(".png"), artwork::windowIcon(size));
    output.svgBrandMark(theme + QStringLiteral("scalable") + name + QStringLiteral(".svg"));
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing needs fonts but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList arguments = app.arguments();
    // The source folder must hold "app", so a wrong argument writes nothing; usage errors exit
    // with 2, failed writes with 1.
    if (arguments.size() != 2 || !QDir(arguments[1]).exists(QStringLiteral("app"))) {
        err() << "usage: skalvo-artwork <source-dir>" << Qt::endl;
        return 2;
    }

    Output output(arguments[1]);
    // Each scale draws its two backgrounds once and shares them between the skin files and the
    // buttons.
    for (int scale : {1, 2}) {
        const QImage mainBack = artwork::mainBackground(scale);
        const QImage optionsBack = artwork::optionsBackground(scale);
        writeSkin(output, scale, mainBack, optionsBack);
        writeButtons(output, scale, mainBack, optionsBack);
    }
    // The icons and the library's two pictures have no @2x forms, so they are written once, after
    // the loop.
    writeIcons(output);
    output.png(QStringLiteral("progressbar/res/logo.png"), artwork::makerLogo());
    output.bmp4(QStringLiteral("progressbar/res/toolbox.bmp"), artwork::toolboxPicture());
    return output.allWritten() ? 0 : 1;
}
