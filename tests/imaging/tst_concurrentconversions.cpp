#include "ColourFixtures.h"
#include "FormatFixtures.h"
#include "PictureFixtures.h"
#include "com/Automation.h"
#include "com/Component.h"
#include "janGraphics/Identity.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImageReader>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace fixtures;

namespace {

// A camera's photo taken on its side, with everything a photo carries: EXIF
// with where it was taken, XMP saying the same, a colour profile. Converting
// it rewrites the XMP packet through exempi, whose calls the component makes
// one at a time.
QByteArray cameraPhoto()
{
    const CameraExif camera{"Camtek", "Camtek P7", "2025:07:14 18:03:27", 8, 320, 240, true, true, true};
    const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/", 29)
                           + R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
                             R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description )"
                             R"(rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/" )"
                             R"(xmlns:tiff="http://ns.adobe.com/tiff/1.0/" xmlns:xmp="http://ns.adobe.com/xap/1.0/" )"
                             R"(xmp:Rating="4" tiff:Orientation="8" exif:PixelXDimension="320" )"
                             R"(exif:PixelYDimension="240" exif:GPSLatitude="48,8.0N" exif:GPSLongitude="9,10.0E"/>)"
                             R"(</rdf:RDF></x:xmpmeta>)";
    const QByteArray icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    const QByteArray jpeg = withCameraExif(jpegBytes(quarters(320, 240)), camera);
    return jpeg.left(2) + jpegSegment(0xe1, xmp) + jpegSegment(0xe2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + icc)
           + jpeg.mid(2);
}

QByteArray qtBmp(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// An 8-bit BMP with a palette of 16 greys, stored bottom-up.
QByteArray paletteBmp(int width, int height)
{
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitsPerPixel = 8;
    for (int i = 0; i < 16; ++i)
        layout.palette.append(qRgb(i * 17, i * 17, 255 - i * 17));
    layout.coloursUsed = 16;
    QList<quint32> values;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values.append(quint32((x / 7 + y / 5) % 16));
    layout.pixels = bmpRows(width, height, 8, values, false);
    return bmp(layout);
}

// An interlaced GIF whose frame lies inside a larger screen, with a
// transparent colour: the decoder fills the rest white.
QByteArray interlacedGif()
{
    GifLayout layout;
    layout.screen = QSize(180, 140);
    layout.frame = QRect(10, 20, 150, 100);
    for (int i = 0; i < 150 * 100; ++i)
        layout.pixels.append((i / 3 + i / 450) % 4);
    layout.palette = {Qt::red, Qt::darkGreen, Qt::blue, Qt::black};
    layout.transparentIndex = 3;
    layout.interlaced = true;
    return gif(layout);
}

// One call of the component.
struct Call {
    QString picture; // a file name in the sources folder
    QSize size;
    int instance = 0; // which of the shared instances is called
    bool check = false; // CheckEx in place of ConvertEx
    QString destination;
    qint64 maxBytes = 0; // above 0: ConvertWithinEx with this limit
};

} // namespace

// The real imaging component, created by name as the application creates it,
// called from several threads at once: one instance is shared by the batch's
// workers. Every picture kind and colour path is taken at once, the scaling's
// and the colour transforms' shared caches are filled and emptied by several
// threads, exempi is called from several instances, and two large outputs
// together need more than an instance's memory budget, so one waits for the
// other. What each call answers, and every file it writes, must be what the
// same call gives alone. The thread sanitizer's tree runs this too.
class TestConcurrentConversions : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // The first keeps all metadata, the second leaves out where the picture was taken.
    com::ObjectPtr m_instances[2];

    QString sources() const { return m_dir.filePath("sources"); }

    // Every call of a batch: each picture at two sizes through both
    // instances, converted and checked, and one large output.
    QList<Call> batch(const QString &folder) const
    {
        const QStringList pictures = QDir(sources()).entryList(QDir::Files, QDir::Name);
        const QList<QSize> sizes{QSize(160, 120), QSize(75, 101)};
        QList<Call> calls;
        for (const QString &picture : pictures) {
            for (const QSize &size : sizes) {
                for (int instance = 0; instance < 2; ++instance) {
                    const QString name = QStringLiteral("%1-%2x%3-%4.jpg")
                                             .arg(QFileInfo(picture).completeBaseName())
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(instance);
                    calls.append({picture, size, instance, false, folder + "/" + name});
                    // A check never writes: its destination is never made.
                    calls.append({picture, size, instance, true, m_dir.filePath("checked/" + name)});
                    // Within a limit that most pictures meet only at a lower quality or smaller.
                    calls.append({picture, size, instance, false, folder + "/within-" + name, 5000});
                }
            }
        }
        // A result of 2900 x 2900 holds 34 MB, encoding it about twice that:
        // two cannot be held at once in one instance's budget of 128 MB.
        calls.prepend({"baseline.jpg", QSize(2900, 2900), 0, false, folder + "/large.jpg"});
        return calls;
    }

    // What a call answers, the destination's name taken out of it (each
    // copy of a batch writes to a folder of its own), and the written file's bytes.
    struct Outcome {
        QString answer;
        QByteArray written;
        QString chosen; // ConvertWithinEx: the size, quality and bytes it tells
        bool operator==(const Outcome &) const = default;
    };
    Outcome run(const Call &call) const
    {
        QVariantList args{sources() + "/" + call.picture, call.destination, qint32(call.size.width()),
                          qint32(call.size.height()), false, qint16(70)};
        if (call.maxBytes > 0)
            args << call.maxBytes << qint64(0);
        QVariant result;
        com::ExcepInfo error;
        const QString method = call.check ? "CheckEx" : call.maxBytes > 0 ? "ConvertWithinEx" : "ConvertEx";
        const com::HResult hr = com::callMethod(m_instances[call.instance], method, args, &result, &error);
        if (com::failed(hr))
            return {com::describeFailure(hr, error), {}, {}};
        Outcome outcome{result.toString().replace(call.destination, "DESTINATION"), {}, {}};
        if (call.maxBytes > 0)
            outcome.chosen = QStringLiteral("%1 x %2 at %3 in %4 bytes")
                                  .arg(args[2].toInt())
                                  .arg(args[3].toInt())
                                  .arg(args[5].toInt())
                                  .arg(args[7].toLongLong());
        if (!call.check && outcome.answer.isEmpty())
            outcome.written = readFile(call.destination);
        return outcome;
    }

    static QStringList entries(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString library = qEnvironmentVariable("SKALVO_APP_DIR") + "/janGraphics.so";
        QPluginLoader loader(library);
        QVERIFY2(loader.load(), qPrintable(loader.errorString()));
        auto *exports = qobject_cast<com::IComponentLibrary *>(loader.instance());
        QVERIFY(exports);
        const com::RegistrationContext context{m_dir.filePath("components.ini"), library};
        qputenv("SKALVO_COMPONENT_REGISTRY", context.registryFile.toLocal8Bit());
        QCOMPARE(exports->DllRegisterServer(context), com::S_OK);
        for (com::ObjectPtr &instance : m_instances) {
            com::Created created = com::createObject(jangraphics::kProgId);
            QVERIFY2(created, qPrintable(created.error));
            instance = created.object;
        }
        QCOMPARE(com::putPropertyByName(m_instances[1], "Metadata", qint32(jangraphics::WithoutLocation)),
                 com::S_OK);

        const QList<Ink> inks{{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 200, 180, 0}, {30, 30, 30, 220}};
        const QByteArray baseline = jpegBytes(noise(320, 240));
        const QList<std::pair<QString, QByteArray>> pictures{
            {"baseline.jpg", baseline},
            {"progressive.jpg", jpegBytes(noise(320, 240), 90, true)},
            {"turned.jpg", withExifOrientation(jpegBytes(quarters(320, 240)), 6)},
            {"camera.jpg", cameraPhoto()},
            // Print pictures: through the press profile, inverted ink and
            // plain; through their own profile; YCCK.
            {"print-adobe.jpg", cmykJpeg(200, 150, 10, 60, 80, 5, false)},
            {"print-ycck.jpg", cmykJpeg(200, 150, 70, 10, 20, 0, true)},
            {"print-plain.jpg", inkPatchesJpeg(inks, 48, InkStorage::Plain)},
            {"print-profiled.jpg",
             withIccProfile(inkPatchesJpeg(inks, 40, InkStorage::AdobeCmyk), smallPressProfile())},
            {"flat.gif", gif(120, 90, {QList<int>(120 * 90, 1), QList<int>(120 * 90, 0)}, {Qt::red, Qt::blue})},
            {"interlaced.gif", interlacedGif()},
            {"truecolour.bmp", qtBmp(noise(210, 150))},
            {"palette.bmp", paletteBmp(173, 131)},
            // The newer kinds, each library on several threads at once.
            {"phone.heic", smallHeic()},
            {"phone.avif", smallAvif()},
            {"screenshot.png", withPngExif(pngBytes(noise(190, 140).convertToFormat(QImage::Format_ARGB32)), exifBlock(6, true))},
            {"deep.png", pngBytes(quarters(150, 100).convertToFormat(QImage::Format_RGBA64))},
            {"web.webp", webpLossless(noise(200, 150))},
            {"scan.tif", tiffBytes(noise(160, 120), TiffLayout{TiffLayout::Kind::Rgb, 16, true, 8, false, 2})},
            {"print.tif", tiffBytes(QImage(64, 48, QImage::Format_RGB32), TiffLayout{TiffLayout::Kind::Cmyk, 8, false, 1, false, 1},
                                    QByteArray(64 * 48 * 4, char(70)))},
            // Refused: from the header, and halfway through the decode with
            // the memory already held.
            {"claims-too-much.bmp", bmpHeaderOnly(40000, 40000)},
            {"cut.jpg", baseline.left(baseline.size() / 2)},
        };
        for (const auto &[name, bytes] : pictures)
            QVERIFY(writeFile(sources() + "/" + name, bytes));
        for (const char *folder : {"alone", "together-0", "together-1", "checked"})
            QVERIFY(QDir(m_dir.path()).mkpath(folder));
    }

    void convertsOnManyThreadsAsAlone()
    {
        const QString aloneFolder = m_dir.filePath("alone");
        const QList<Call> aloneCalls = batch(aloneFolder);
        QList<Outcome> alone;
        for (const Call &call : aloneCalls)
            alone.append(run(call));

        // What one thread made: each picture decodes at the size asked, the
        // refused ones are refused for what they are, and the XMP went
        // through exempi in both instances.
        int refused = 0;
        for (qsizetype i = 0; i < aloneCalls.size(); ++i) {
            const Call &call = aloneCalls[i];
            // A check reads no further than the header, so it finds no fault in a cut file.
            const bool damaged = call.picture == "claims-too-much.bmp" || (call.picture == "cut.jpg" && !call.check);
            QVERIFY2(alone[i].answer.isEmpty() != damaged, qPrintable(call.picture + ": " + alone[i].answer));
            refused += damaged;
            if (call.check || damaged)
                continue;
            QImageReader reader(call.destination);
            if (call.maxBytes > 0) {
                QVERIFY(alone[i].written.size() <= call.maxBytes);
                QVERIFY2(alone[i].chosen.startsWith(QStringLiteral("%1 x %2 at ").arg(reader.size().width()).arg(reader.size().height())),
                         qPrintable(alone[i].chosen));
            } else {
                QCOMPARE(reader.size(), call.size);
            }
            QVERIFY2(!reader.read().isNull(), qPrintable(call.destination + ": " + reader.errorString()));
            if (call.picture == "camera.jpg") {
                QVERIFY(alone[i].written.contains("Rating"));
                QCOMPARE(alone[i].written.contains("GPSLatitude"), call.instance == 0);
            }
        }
        // Each damaged picture at two sizes through both instances: converted, checked, within a limit.
        QCOMPARE(refused, 20);

        // The same calls, each made twice in a row, by six threads at once
        // taking the next call as they finish one: the two copies of the
        // large output come first, so that one waits for the other's memory.
        constexpr int kThreads = 6;
        const QList<Call> copies[2]{batch(m_dir.filePath("together-0")), batch(m_dir.filePath("together-1"))};
        QList<Call> calls;
        QList<qsizetype> aloneIndex;
        for (qsizetype i = 0; i < aloneCalls.size(); ++i) {
            calls << copies[0][i] << copies[1][i];
            aloneIndex << i << i;
        }
        std::vector<Outcome> together(size_t(calls.size()));
        std::atomic<qsizetype> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (qsizetype i = next++; i < calls.size(); i = next++)
                    together[size_t(i)] = run(calls[i]);
            });
        }
        for (std::thread &thread : threads)
            thread.join();

        for (qsizetype i = 0; i < calls.size(); ++i) {
            const Outcome &expected = alone[aloneIndex[i]];
            QVERIFY2(together[size_t(i)] == expected,
                     qPrintable(QStringLiteral("%1 at %2 x %3 (%4): \"%5\", alone \"%6\"%7")
                                    .arg(calls[i].picture)
                                    .arg(calls[i].size.width())
                                    .arg(calls[i].size.height())
                                    .arg(calls[i].check ? "CheckEx" : "ConvertEx", together[size_t(i)].answer,
                                         expected.answer,
                                         together[size_t(i)].written == expected.written ? ""
                                                                                          : ", other bytes")));
        }
        // Nothing else written: no check made a file, no failed conversion
        // and no write left anything behind.
        QVERIFY(entries(m_dir.filePath("checked")).isEmpty());
        for (int copy = 0; copy < 2; ++copy)
            QCOMPARE(entries(m_dir.filePath(QStringLiteral("together-%1").arg(copy))), entries(aloneFolder));
    }
};

QTEST_MAIN(TestConcurrentConversions)
#include "tst_concurrentconversions.moc"
