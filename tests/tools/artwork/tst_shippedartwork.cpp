// The pictures in the source tree have the formats and sizes the windows are laid out for, each
// window picture has a twin drawn at twice the size that shows the same, and the menu icon comes in
// every size of the icon theme.

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

namespace {

QString sourcePath(const QString &relative)
{
    return QDir(qEnvironmentVariable("SKALVO_SOURCE_DIR")).filePath(relative);
}

struct Button {
    const char *stem;
    QSize size;
};

const Button buttons[] = {{"loeschen", {57, 17}},  {"aktualisieren", {82, 17}}, {"auswaehlen", {93, 17}},
                          {"optionen", {83, 24}},  {"hilfe", {49, 24}},         {"umwandeln", {104, 24}},
                          {"speichern", {83, 24}}};

QImage readAs(const QString &path, const QByteArray &format)
{
    QImageReader reader(path);
    if (reader.format() != format)
        return {};
    return reader.read();
}

int transparentPixels(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(argb.pixel(x, y)) == 0 ? 1 : 0;
    return count;
}

struct GifColours {
    QList<QRgb> table;
    int transparentIndex = -1;
};

// The global colour table and the transparent index, read from the file itself: Qt's reader hands
// back true-colour pictures.
GifColours gifColours(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto byte = [&](qsizetype at) { return at < bytes.size() ? int(uchar(bytes[at])) : 0; };
    GifColours gif;
    const int packed = byte(10);
    if (!(packed & 0x80))
        return gif;
    const int entries = 1 << ((packed & 7) + 1);
    for (int i = 0; i < entries; ++i)
        gif.table.append(qRgb(byte(13 + 3 * i), byte(14 + 3 * i), byte(15 + 3 * i)));
    const qsizetype extension = 13 + 3 * entries;
    if (byte(extension) == 0x21 && byte(extension + 1) == 0xF9 && (byte(extension + 3) & 1))
        gif.transparentIndex = byte(extension + 6);
    return gif;
}

// "name@2x.ext" beside "name.ext".
QString twiceSize(const QString &relative)
{
    const qsizetype dot = relative.lastIndexOf(QLatin1Char('.'));
    return relative.left(dot) + QStringLiteral("@2x") + relative.mid(dot);
}

// The pictures of the window, each of which has a twice-size twin.
QList<std::pair<QString, QSize>> windowPictures()
{
    QList<std::pair<QString, QSize>> pictures{
        {QStringLiteral("app/skin/main_back.jpg"), {502, 281}},   {QStringLiteral("app/skin/options_back.jpg"), {502, 149}},
        {QStringLiteral("app/skin/credits_back.jpg"), {199, 109}}, {QStringLiteral("app/skin/close.gif"), {16, 15}},
        {QStringLiteral("app/skin/toggle_yes.gif"), {10, 10}},    {QStringLiteral("app/skin/toggle_no.gif"), {10, 10}},
        {QStringLiteral("app/skin/toggle_pressed.gif"), {10, 10}}, {QStringLiteral("app/skin/hand.png"), {32, 32}},
    };
    for (const char *language : {"Deutsch", "English"}) {
        for (const Button &button : buttons) {
            for (const char *look : {"01", "02"})
                pictures.append({QStringLiteral("app/appfolder/lang/%1/%2%3.jpg").arg(language, button.stem, look),
                                 button.size});
        }
    }
    return pictures;
}

// How far two pictures of one size are apart: the mean difference of their channels, 0 to 255, with
// transparent pixels counted as white.
double meanDifference(const QImage &a, const QImage &b)
{
    const auto onWhite = [](const QImage &image) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        // Pixel for pixel, whatever device pixel ratio the reader gave the picture.
        painter.drawImage(flat.rect(), image, image.rect());
        return flat;
    };
    const QImage x = onWhite(a);
    const QImage y = onWhite(b);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

} // namespace

class TestShippedArtwork : public QObject {
    Q_OBJECT

private slots:
    void pictureHasItsFormatAndSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        const auto row = [](const QString &path, const char *format, QSize size) {
            QTest::newRow(qPrintable(path)) << path << QByteArray(format) << size;
        };
        row(QStringLiteral("app/skin/main_back.jpg"), "jpeg", {502, 281});
        row(QStringLiteral("app/skin/options_back.jpg"), "jpeg", {502, 149});
        row(QStringLiteral("app/skin/credits_back.jpg"), "jpeg", {199, 109});
        row(QStringLiteral("app/skin/close.gif"), "gif", {16, 15});
        row(QStringLiteral("app/skin/toggle_yes.gif"), "gif", {10, 10});
        row(QStringLiteral("app/skin/toggle_no.gif"), "gif", {10, 10});
        row(QStringLiteral("app/skin/toggle_pressed.gif"), "gif", {10, 10});
        row(QStringLiteral("app/skin/hand.png"), "png", {32, 32});
        row(QStringLiteral("progressbar/res/logo.png"), "png", {64, 120});
        row(QStringLiteral("progressbar/res/toolbox.bmp"), "bmp", {16, 15});
        for (const char *language : {"Deutsch", "English"}) {
            for (const Button &button : buttons) {
                for (const char *look : {"01", "02"})
                    row(QStringLiteral("app/appfolder/lang/%1/%2%3.jpg").arg(language, button.stem, look), "jpeg",
                        button.size);
            }
        }
        // The twins: the same format, twice the size each way.
        for (const auto &[path, size] : windowPictures()) {
            const QByteArray format = QImageReader::imageFormat(sourcePath(path));
            row(twiceSize(path), format.constData(), size * 2);
        }
        for (int side : {16, 24, 32, 48, 64, 128, 256})
            row(QStringLiteral("app/appfolder/desktop/hicolor/%1x%1/apps/example.skalvo.Skalvo.png").arg(side), "png",
                {side, side});
    }

    void pictureHasItsFormatAndSize()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        const QImage image = readAs(sourcePath(path), format);
        QVERIFY2(!image.isNull(), "missing, unreadable or of another format");
        QCOMPARE(image.size(), size);
    }

    // The toggles lie on each other and on the panel: their white must be see-through.
    void togglesHaveTheirColoursAndWhiteTransparent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("colours");
        QTest::newRow("yes") << QStringLiteral("toggle_yes.gif") << 2;
        QTest::newRow("no") << QStringLiteral("toggle_no.gif") << 2;
        QTest::newRow("pressed") << QStringLiteral("toggle_pressed.gif") << 4;
    }

    void togglesHaveTheirColoursAndWhiteTransparent()
    {
        QFETCH(QString, name);
        QFETCH(int, colours);
        const QString path = sourcePath(QStringLiteral("app/skin/") + name);
        const GifColours gif = gifColours(path);
        QCOMPARE(gif.table.size(), colours);
        QVERIFY(gif.transparentIndex >= 0);
        QCOMPARE(gif.table[gif.transparentIndex], qRgb(255, 255, 255));
        const int transparent = transparentPixels(QImage(path));
        QVERIFY(transparent > 0 && transparent < 100);
    }

    // A twin shows what its picture shows: shrunk back to the picture's size it differs from the picture
    // only by the finer detail. A twin drawn in the wrong place, at the wrong scale or in other colours
    // does not.
    void twiceSizeTwinShowsThePicture_data()
    {
        QTest::addColumn<QString>("path");
        for (const auto &[path, size] : windowPictures())
            QTest::newRow(qPrintable(path)) << path;
    }

    void twiceSizeTwinShowsThePicture()
    {
        QFETCH(QString, path);
        const QImage picture(sourcePath(path));
        const QImage twin(sourcePath(twiceSize(path)));
        QVERIFY(!picture.isNull() && !twin.isNull());
        // Both seen at half the picture's size, where the finer drawing of the twin no longer shows.
        const QSize seen = picture.size() / 2;
        const auto shrunk = [&seen](const QImage &image) {
            return image.convertToFormat(QImage::Format_ARGB32).scaled(seen, Qt::IgnoreAspectRatio,
                                                                       Qt::SmoothTransformation);
        };
        const double difference = meanDifference(shrunk(picture), shrunk(twin));
        QVERIFY2(difference < 16, qPrintable(QString::number(difference)));
    }

    // The twins of the see-through pictures lie on the window as their pictures do: white transparent.
    void twiceSizeGifsKeepWhiteTransparent_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"close@2x.gif", "toggle_yes@2x.gif", "toggle_no@2x.gif", "toggle_pressed@2x.gif"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void twiceSizeGifsKeepWhiteTransparent()
    {
        QFETCH(QString, name);
        const QString path = sourcePath(QStringLiteral("app/skin/") + name);
        const GifColours gif = gifColours(path);
        QVERIFY(gif.transparentIndex >= 0);
        QCOMPARE(gif.table[gif.transparentIndex], qRgb(255, 255, 255));
        QVERIFY(transparentPixels(QImage(path)) > 0);
    }

    // The scalable icon is the same mark as the pictures of the icon theme.
    void scalableIconDrawsTheMark()
    {
        QSvgRenderer drawing(sourcePath(QStringLiteral("app/appfolder/desktop/hicolor/scalable/apps/example.skalvo.Skalvo.svg")));
        QVERIFY(drawing.isValid());
        QVERIFY(drawing.viewBoxF().width() > 0 && drawing.viewBoxF().width() == drawing.viewBoxF().height());
        QImage rendered(256, 256, QImage::Format_ARGB32_Premultiplied);
        rendered.fill(Qt::transparent);
        QPainter painter(&rendered);
        drawing.render(&painter);
        painter.end();
        const QImage picture(sourcePath(QStringLiteral("app/appfolder/desktop/hicolor/256x256/apps/example.skalvo.Skalvo.png")));
        const double difference = meanDifference(picture.convertToFormat(QImage::Format_ARGB32),
                                                 rendered.convertToFormat(QImage::Format_ARGB32));
        QVERIFY2(difference < 4, qPrintable(QString::number(difference)));
    }

    void closePictureHasTransparentCornersOnly()
    {
        const QImage image(sourcePath(QStringLiteral("app/skin/close.gif")));
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(qAlpha(argb.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(argb.pixel(15, 14)), 0);
        QCOMPARE(qAlpha(argb.pixel(8, 7)), 255);
        QVERIFY(transparentPixels(image) <= 12);
    }

    void iconHoldsThreeSizes()
    {
        QImageReader reader(sourcePath(QStringLiteral("app/skin/skalvo.ico")));
        QCOMPARE(reader.format(), QByteArray("ico"));
        QList<int> sizes;
        do {
            sizes.append(reader.read().width());
        } while (reader.jumpToNextImage());
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, (QList<int>{16, 32, 48}));
    }

    void toolboxPictureIsSixteenColours()
    {
        QFile file(sourcePath(QStringLiteral("progressbar/res/toolbox.bmp")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(int(uchar(file.readAll().at(28))), 4);
    }

    // The second picture of a button must look different, or a press shows nothing.
    void pressedLookDiffersFromNormal()
    {
        for (const char *language : {"Deutsch", "English"}) {
            for (const Button &button : buttons) {
                const QString stem = QStringLiteral("app/appfolder/lang/%1/%2").arg(language, button.stem);
                const QImage normal(sourcePath(stem + QStringLiteral("01.jpg")));
                const QImage pressed(sourcePath(stem + QStringLiteral("02.jpg")));
                QVERIFY2(normal != pressed, qPrintable(stem));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestShippedArtwork)
#include "tst_shippedartwork.moc"
