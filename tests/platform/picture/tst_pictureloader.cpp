/*
 * Checks `picture::LoadPicture` and the pixel/HIMETRIC conversions it reports in. Fixture bytes
 * for JPEG, GIF and BMP come from `PictureFixtures` and are written into a temporary folder.
 * `LoadPicture` returns an `Extent`; its HIMETRIC width and height are turned back into pixels and
 * compared with the expected upright size. On failure `ok` is false and `error` is a sentence that
 * names the file and the reason. The FIFO test runs the loader on another thread under a time
 * limit, so a blocking open fails the test instead of hanging it.
 */
#include "PictureLoader.h"
#include "PictureFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

using namespace fixtures;

class TestPictureLoader : public QObject {
    Q_OBJECT

private:
    // One folder for the whole run; rows reuse names such as `picture.jpg`, so each row overwrites
    // the file the row before it wrote.
    QTemporaryDir m_dir;

    static qint32 pixels(qint32 himetric) { return picture::himetricToPixels(himetric); }

private slots:
    // Every size the batch can meet survives pixels -> HIMETRIC -> pixels.
    void everyPixelSizeRoundTrips()
    {
        // All 65501 sizes are checked; one pixel is about 26.46 HIMETRIC, so a rounding error of
        // at most 0.5 unit moves under 0.02 pixel and converting back lands on the same pixel.
        for (qint32 size = 0; size <= 65500; ++size) {
            const qint32 back = pixels(picture::pixelsToHimetric(size));
            if (back != size)
                QFAIL(qPrintable(QString("%1 pixels came back as %2").arg(size).arg(back)));
        }
    }

    void pixelsToHimetricAt96Dpi_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("himetric");
        QTest::newRow("one inch") << 96 << 2540;
        QTest::newRow("one pixel") << 1 << 26;        // 26.46
        // 12 × 2540 / 96 = 317.5, which lies halfway and rounds to the even 318.
        QTest::newRow("a half rounds to even") << 12 << 318; // 317.5
        // 65500 × 2540 / 96 = 1733020.83, which rounds to 1733021 and still fits a `qint32`.
        QTest::newRow("largest width") << 65500 << 1733021; // 1733020.83
    }
    void pixelsToHimetricAt96Dpi()
    {
        QFETCH(int, pixels);
        QFETCH(int, himetric);
        QCOMPARE(picture::pixelsToHimetric(pixels), himetric);
    }

    void himetricToPixelsRounds_data()
    {
        QTest::addColumn<int>("himetric");
        QTest::addColumn<int>("pixels");
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("one inch") << 2540 << 96;
        // 13 × 96 / 2540 = 0.4913, which rounds down to 0; 14 gives 0.5291, which rounds up to 1.
        QTest::newRow("below a half") << 13 << 0;     // 0.4913
        QTest::newRow("above a half") << 14 << 1;     // 0.5291
        // 42333 × 96 / 2540 = 1599.99, which rounds to 1600.
        QTest::newRow("1600 pixels") << 42333 << 1600;
        // Negative values round like positive ones with the sign kept.
        QTest::newRow("negative") << -2540 << -96;
    }
    void himetricToPixelsRounds()
    {
        QFETCH(int, himetric);
        QFETCH(int, pixels);
        QCOMPARE(picture::himetricToPixels(himetric), pixels);
    }

    void readsTheUprightSizeFromTheHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("upright");
        const QByteArray jpeg = jpegBytes(quarters(120, 80));
        QTest::newRow("jpeg") << jpeg << QSize(120, 80);
        // Orientation 3 is a half turn and keeps width and height; 6, 5 and 8 involve a quarter
        // turn, so the upright size swaps to 80 by 120.
        QTest::newRow("jpeg turned half") << withExifOrientation(jpeg, 3) << QSize(120, 80);
        QTest::newRow("jpeg turned right") << withExifOrientation(jpeg, 6) << QSize(80, 120);
        QTest::newRow("jpeg transposed") << withExifOrientation(jpeg, 5) << QSize(80, 120);
        QTest::newRow("jpeg turned left") << withExifOrientation(jpeg, 8) << QSize(80, 120);
        QTest::newRow("gif") << gif(33, 7, {QList<int>(33 * 7, 0)}, {Qt::red}) << QSize(33, 7);
        // The file holds a header but no pixel data, so the size must come from the header alone.
        QTest::newRow("bmp header alone") << bmpHeaderOnly(1600, 1200) << QSize(1600, 1200);
        // A 65535-square GIF is reported without decoding any pixels.
        QTest::newRow("gif header claiming 65535 square") << gifHeaderOnly(65535, 65535) << QSize(65535, 65535);
    }
    void readsTheUprightSizeFromTheHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, upright);
        // Every row is written as `picture.jpg`, GIF and BMP included, so the loader must
        // recognise the format from the bytes, not the extension.
        const QString file = m_dir.filePath("picture.jpg");
        QVERIFY(writeFile(file, bytes));
        const picture::Extent extent = picture::LoadPicture(file);
        QVERIFY2(extent.ok, qPrintable(extent.error));
        // A successful result carries an empty error string.
        QCOMPARE(extent.error, QString());
        QCOMPARE(QSize(pixels(extent.widthHimetric), pixels(extent.heightHimetric)), upright);
    }

    // The sizes of the BMP and GIF kinds the imaging component reads, taken
    // from the same header reader it uses.
    void measuresEveryBmpAndGifTheComponentReads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        // Builds a 7-pixel-wide BMP with the given info-header size; a negative height stores the
        // rows top-down, and 8 bits or fewer get a 2^bits palette.
        auto bmpOf = [](int infoSize, qint32 height, int bits, bool fileHeader) {
            BmpLayout layout;
            layout.infoSize = infoSize;
            layout.width = 7;
            layout.height = height;
            layout.bitsPerPixel = bits;
            layout.fileHeader = fileHeader;
            if (bits <= 8)
                layout.palette = QList<QRgb>(1 << bits, qRgb(1, 2, 3));
            // Row data is sized by the absolute height, and the last argument marks the top-down
            // order.
            layout.pixels = bmpRows(7, qAbs(height), bits, QList<quint32>(7 * qAbs(height), 0), height < 0);
            return bmp(layout);
        };
        // Each supported bit depth, from 1 to 32, is measured with a top-down 40-byte header.
        for (int bits : {1, 4, 8, 16, 24, 32})
            QTest::addRow("top-down, %d bits", bits) << "a.bmp" << bmpOf(40, -5, bits, true) << QSize(7, 5);
        QTest::newRow("top-down V5") << "a.bmp" << bmpOf(124, -5, 24, true) << QSize(7, 5);
        QTest::newRow("OS/2 1.x") << "a.bmp" << bmpOf(12, 5, 8, true) << QSize(7, 5);
        QTest::newRow("OS/2 2.x, 16 bytes") << "a.bmp" << bmpOf(16, 5, 8, true) << QSize(7, 5);
        QTest::newRow("OS/2 2.x, 64 bytes") << "a.bmp" << bmpOf(64, 5, 4, true) << QSize(7, 5);
        QTest::newRow("V2") << "a.bmp" << bmpOf(52, 5, 24, true) << QSize(7, 5);
        QTest::newRow("V3") << "a.bmp" << bmpOf(56, -5, 32, true) << QSize(7, 5);
        // A `.dib` is stored without the 14-byte file header; the next row also uses an upper-case
        // extension.
        QTest::newRow("dib") << "a.dib" << bmpOf(40, 5, 24, false) << QSize(7, 5);
        QTest::newRow("dib, top-down V4") << "a.DIB" << bmpOf(108, -5, 24, false) << QSize(7, 5);
        // A 10 × 4 frame at (5, 6) inside a 30 × 20 screen holds 40 pixels; the extent must be the
        // screen size, not the frame's.
        GifLayout offset;
        offset.screen = QSize(30, 20);
        offset.frame = QRect(5, 6, 10, 4);
        offset.palette = {Qt::red, Qt::blue};
        offset.pixels = QList<int>(40, 1);
        QTest::newRow("gif with a smaller offset frame") << "a.gif" << gif(offset) << QSize(30, 20);
        // A minimum code size of 1 is the smallest a GIF can declare.
        offset.minimumCodeSize = 1;
        QTest::newRow("gif with code size 1") << "a.gif" << gif(offset) << QSize(30, 20);
    }
    void measuresEveryBmpAndGifTheComponentReads()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        const QString file = m_dir.filePath(name);
        QVERIFY(writeFile(file, bytes));
        const picture::Extent extent = picture::LoadPicture(file);
        QVERIFY2(extent.ok, qPrintable(extent.error));
        QCOMPARE(QSize(pixels(extent.widthHimetric), pixels(extent.heightHimetric)), size);
    }

    void refusesBmpHeadersItCannotMeasure_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("header cut off") << "a.bmp" << bmpHeaderOnly(10, 10).left(20) << "cut off";
        // Header bytes without their file header, under a `.bmp` name, must be refused; the empty
        // reason means only the file name is checked in the message.
        QTest::newRow("dib named bmp") << "a.bmp" << bmpHeaderOnly(10, 10).mid(14) << "";
        // A width of 2 billion pixels must be refused with "too many" rather than measured.
        QTest::newRow("2 billion pixels wide") << "a.bmp" << bmpHeaderOnly(2'000'000'000, 1) << "too many";
    }
    void refusesBmpHeadersItCannotMeasure()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString file = m_dir.filePath(name);
        QVERIFY(writeFile(file, bytes));
        const picture::Extent extent = picture::LoadPicture(file);
        QVERIFY(!extent.ok);
        QVERIFY2(extent.error.contains(file) && extent.error.contains(reason), qPrintable(extent.error));
    }

    void failsWithASentenceNamingTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("hello\n");
        // The first 20 bytes carry the JPEG signature but no size, so this case fails late, after
        // the format is recognised.
        QTest::newRow("jpeg start only") << jpegBytes(noise(50, 50)).left(20);
    }
    void failsWithASentenceNamingTheFile()
    {
        QFETCH(QByteArray, bytes);
        const QString file = m_dir.filePath("broken.jpg");
        QVERIFY(writeFile(file, bytes));
        const picture::Extent extent = picture::LoadPicture(file);
        QVERIFY(!extent.ok);
        QVERIFY2(extent.error.contains("broken.jpg"), qPrintable(extent.error));
    }

    void failsOnAMissingFile()
    {
        const picture::Extent extent = picture::LoadPicture(m_dir.filePath("nowhere.gif"));
        QVERIFY(!extent.ok);
        QVERIFY(extent.error.contains("nowhere.gif"));
        // A missing file gets its own wording, distinct from an unreadable one.
        QVERIFY(extent.error.contains("does not exist"));
    }

    void refusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("FIFO") << false;
        QTest::newRow("link to a FIFO") << true;
    }
    void refusesWhatIsNotARegularFile()
    {
        QFETCH(bool, throughLink);
        // A folder of its own, removed when the test ends, so the FIFO and link never reach
        // `m_dir`.
        QTemporaryDir folder;
        const QString pipe = folder.filePath("pipe.jpg");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString path = throughLink ? folder.filePath("link.jpg") : pipe;
        if (throughLink)
            QVERIFY(QFile::link(pipe, path));

        // The loader runs on another thread because opening a FIFO for reading blocks until a
        // writer appears, which would stop the test forever.
        auto measured = std::async(std::launch::async, [path] { return picture::LoadPicture(path); });
        if (measured.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Opening the other end releases the reader that blocked on the FIFO.
            const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            // The thread is joined before failing, so the future is not left running.
            measured.wait();
            QFAIL("measuring a FIFO blocked");
        }
        const picture::Extent extent = measured.get();
        QVERIFY(!extent.ok);
        // With the link row, the message must name the link the caller passed, not the FIFO it
        // points to.
        QVERIFY2(extent.error.contains(path) && extent.error.contains("not a regular file"), qPrintable(extent.error));
    }
};

// Unlike the other tests here, this one creates an application object before any test runs.
QTEST_MAIN(TestPictureLoader)
#include "tst_pictureloader.moc"
