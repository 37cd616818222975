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
#include <QTextStream>

namespace {

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

class Output {
public:
    explicit Output(const QString &sourceDir) : m_root(sourceDir) {}

    void jpeg(const QString &relative, const QImage &image) { save(relative, writeJpeg(image, prepare(relative))); }
    void png(const QString &relative, const QImage &image) { save(relative, image.save(prepare(relative), "PNG")); }
    void gif(const QString &relative, const artwork::IndexedPicture &picture)
    {
        save(relative, artwork::writeGif(picture.image, prepare(relative), picture.transparentIndex));
    }
    void bmp4(const QString &relative, const QImage &image) { save(relative, artwork::writeBmp4(image, prepare(relative))); }
    void ico(const QString &relative, const QList<QImage> &images) { save(relative, artwork::writeIco(images, prepare(relative))); }

    bool allWritten() const { return m_failures == 0; }

private:
    static bool writeJpeg(const QImage &image, const QString &path)
    {
        QImageWriter writer(path, "jpeg");
        writer.setQuality(95);
        return writer.write(image);
    }

    QString prepare(const QString &relative)
    {
        const QString path = m_root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return path;
    }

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

void writeSkin(Output &output, const QImage &mainBack, const QImage &optionsBack)
{
    output.jpeg(QStringLiteral("app/skin/main_back.jpg"), mainBack);
    output.jpeg(QStringLiteral("app/skin/options_back.jpg"), optionsBack);
    output.jpeg(QStringLiteral("app/skin/credits_back.jpg"), artwork::creditsBackground());
    output.gif(QStringLiteral("app/skin/close.gif"), artwork::closePicture());
    output.gif(QStringLiteral("app/skin/toggle_yes.gif"), artwork::toggleYes());
    output.gif(QStringLiteral("app/skin/toggle_no.gif"), artwork::toggleNo());
    output.gif(QStringLiteral("app/skin/toggle_pressed.gif"), artwork::togglePressed());
    output.png(QStringLiteral("app/skin/hand.png"), artwork::handCursor());
    output.ico(QStringLiteral("app/skin/skalvo.ico"),
               {artwork::windowIcon(16), artwork::windowIcon(32), artwork::windowIcon(48)});
    output.png(QStringLiteral("app/skin/skalvo-48.png"), artwork::windowIcon(48));
}

void writeButtons(Output &output, const QImage &mainBack, const QImage &optionsBack)
{
    const QList<artwork::ButtonLayout> &layouts = artwork::buttonSpecs();
    for (const artwork::Language &language : artwork::languages()) {
        for (qsizetype i = 0; i < layouts.size(); ++i) {
            const artwork::ButtonLayout &layout = layouts[i];
            const QImage &surface = layout.surface == artwork::ButtonSurface::MainArea ? mainBack : optionsBack;
            const QImage backdrop = surface.copy(layout.place);
            const QString stem = QStringLiteral("app/appfolder/lang/%1/%2").arg(language.folder, layout.fileStem);
            output.jpeg(stem + QStringLiteral("01.jpg"),
                        artwork::buttonPicture(backdrop, language.labels[i], layout.primary, false));
            output.jpeg(stem + QStringLiteral("02.jpg"),
                        artwork::buttonPicture(backdrop, language.labels[i], layout.primary, true));
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing needs fonts but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList arguments = app.arguments();
    if (arguments.size() != 2 || !QDir(arguments[1]).exists(QStringLiteral("app"))) {
        err() << "usage: skalvo-artwork <source-dir>" << Qt::endl;
        return 2;
    }

    Output output(arguments[1]);
    const QImage mainBack = artwork::mainBackground();
    const QImage optionsBack = artwork::optionsBackground();
    writeSkin(output, mainBack, optionsBack);
    writeButtons(output, mainBack, optionsBack);
    output.png(QStringLiteral("progressbar/res/logo.png"), artwork::makerLogo());
    output.bmp4(QStringLiteral("progressbar/res/toolbox.bmp"), artwork::toolboxPicture());
    return output.allWritten() ? 0 : 1;
}
