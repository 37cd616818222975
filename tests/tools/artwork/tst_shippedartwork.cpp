// The pictures in the source tree have the formats and sizes the windows are laid out for.

#include <QDir>
#include <QFile>
#include <QImageReader>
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
        row(QStringLiteral("app/skin/skalvo-48.png"), "png", {48, 48});
        row(QStringLiteral("progressbar/res/logo.png"), "png", {64, 120});
        row(QStringLiteral("progressbar/res/toolbox.bmp"), "bmp", {16, 15});
        for (const char *language : {"Deutsch", "English"}) {
            for (const Button &button : buttons) {
                for (const char *look : {"01", "02"})
                    row(QStringLiteral("app/appfolder/lang/%1/%2%3.jpg").arg(language, button.stem, look), "jpeg",
                        button.size);
            }
        }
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
