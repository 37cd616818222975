/*
 * Checks colour handling in imaging::convertEx from JPEG bytes to JPEG file. Ink-patch JPEGs and
 * RGB or grey JPEGs are built in memory, optionally given an ICC profile, written to a fixture
 * folder and converted. The written file is then read back: patch centres are compared with sRGB
 * reference colours, or its component count and embedded profile are checked. Other tests run
 * conversions with different profiles on several threads at once, and inspect the sRGB profile
 * bytes that imaging::srgbProfile returns.
 */
#include "ColourTransform.h"
#include "ColourFixtures.h"
#include "ConvertEx.h"
#include "MemoryBudget.h"
#include "PictureFixtures.h"

#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QDateTime>
#include <QTest>

#include <thread>
#include <vector>

using namespace fixtures;

// QTest::addColumn and QFETCH need these enum types registered as metatypes to carry them in data
// rows.
Q_DECLARE_METATYPE(fixtures::InkStorage)
Q_DECLARE_METATYPE(imaging::MetadataKept)

namespace {

// Each patch is a kPatchSide-square block laid side by side, so the seven patches make a 112 by 16
// picture.
constexpr int kPatchSide = 16;

// Paper, each ink alone, red (magenta and yellow), half black, full black.
const QList<Ink> kPatches{{0, 0, 0, 0},   {255, 0, 0, 0},   {0, 255, 0, 0}, {0, 0, 255, 0},
                          {0, 255, 255, 0}, {0, 0, 0, 128}, {0, 0, 0, 255}};

// What the patches are in sRGB through each profile (relative colorimetric,
// black point compensation), as lcms2's transicc gives them.
const QList<QColor> kThroughSmallProfile{
    QColor(255, 255, 255), QColor(0, 160, 228), QColor(230, 12, 128), QColor(255, 238, 0),
    QColor(228, 31, 37),   QColor(141, 141, 140), QColor(43, 43, 42)};
const QList<QColor> kThroughPressProfile{
    QColor(255, 255, 255), QColor(0, 174, 239), QColor(236, 0, 140), QColor(255, 242, 0),
    QColor(237, 28, 36),   QColor(147, 149, 152), QColor(35, 31, 32)};

// Formats a colour as "(r, g, b)" for failure messages; alpha is left out.
QString describe(const QColor &colour)
{
    return QStringLiteral("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

} // namespace

class TestColourTransform : public QObject {
    Q_OBJECT

private:
    // Folder that holds every input and output file the tests write; output names are distinct per
    // test row or thread.
    FixtureFolder m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The colours at the patches' centres of the picture written for one
    // of kPatches' pictures, or an empty list when the conversion failed.
    QList<QColor> convertedPatches(const QByteArray &source, const QString &name)
    {
        // write stores the bytes and returns the path, so the JPEG is on disk before convertEx
        // opens it.
        const QString from = m_dir.write(name + QStringLiteral(".jpg"), source);
        const QString to = path(name + QStringLiteral("-out.jpg"));
        // The target size equals the patch strip's own size, 112 by 16, so patch i still spans x
        // from i*16 to i*16+15 after conversion.
        const QString error = imaging::convertEx(from, to, int(kPatches.size()) * kPatchSide, kPatchSide, false, 100);
        if (!error.isEmpty()) {
            // Returning an empty list makes the caller's size comparison fail, with the conversion
            // error already logged.
            qWarning().noquote() << error;
            return {};
        }
        const QImage written(to);
        QList<QColor> colours;
        for (int i = 0; i < kPatches.size(); ++i)
            colours.append(written.pixelColor(i * kPatchSide + kPatchSide / 2, kPatchSide / 2));
        return colours;
    }

private slots:
    // Three ink layouts are crossed with a good profile and with no profile; the RGB and damaged
    // profile rows expect the same colours as no profile.
    void printPicturesComeOutInSrgb_data()
    {
        QTest::addColumn<InkStorage>("storage");
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QList<QColor>>("expected");
        const QByteArray own = smallPressProfile();
        QTest::newRow("CMYK, own profile") << InkStorage::Plain << own << kThroughSmallProfile;
        QTest::newRow("inverted CMYK, own profile") << InkStorage::AdobeCmyk << own << kThroughSmallProfile;
        QTest::newRow("YCCK, own profile") << InkStorage::AdobeYcck << own << kThroughSmallProfile;
        QTest::newRow("CMYK, no profile") << InkStorage::Plain << QByteArray() << kThroughPressProfile;
        QTest::newRow("inverted CMYK, no profile") << InkStorage::AdobeCmyk << QByteArray() << kThroughPressProfile;
        QTest::newRow("YCCK, no profile") << InkStorage::AdobeYcck << QByteArray() << kThroughPressProfile;
        // A profile that does not describe ink cannot read it: the press's is used.
        QTest::newRow("CMYK, an RGB profile") << InkStorage::AdobeCmyk
                                              << QColorSpace(QColorSpace::AdobeRgb).iccProfile()
                                              << kThroughPressProfile;
        // Keeps only the first half of the profile's bytes, so the embedded profile is cut short.
        QTest::newRow("CMYK, a damaged profile") << InkStorage::AdobeYcck << own.left(own.size() / 2)
                                                 << kThroughPressProfile;
    }
    void printPicturesComeOutInSrgb()
    {
        QFETCH(InkStorage, storage);
        QFETCH(QByteArray, profile);
        QFETCH(QList<QColor>, expected);
        // Rows that fall back to the press profile need that file on disk, so its absence fails
        // with a clear message instead of wrong colours.
        QVERIFY2(QFile::exists(imaging::pressProfilePath()), "the press profile's package (libgs-common) is missing");
        QByteArray source = inkPatchesJpeg(kPatches, kPatchSide, storage);
        if (!profile.isEmpty())
            source = withIccProfile(source, profile);
        const QList<QColor> got = convertedPatches(source, QStringLiteral("print"));
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i) {
            // near allows a difference of 3 to absorb JPEG rounding and colour-engine differences
            // from the transicc reference.
            QVERIFY2(near(got[i], expected[i], 3),
                     qPrintable(QStringLiteral("patch %1: %2 for %3").arg(i).arg(describe(got[i]), describe(expected[i]))));
        }
    }

    // A conversion made with one profile never takes another's transform,
    // whichever thread built it.
    void conversionsAtOnceKeepTheirOwnProfiles()
    {
        const QByteArray withOwn = withIccProfile(inkPatchesJpeg(kPatches, kPatchSide, InkStorage::AdobeCmyk),
                                                  smallPressProfile());
        const QByteArray without = inkPatchesJpeg(kPatches, kPatchSide, InkStorage::AdobeYcck);
        const QString ownPath = m_dir.write(QStringLiteral("own.jpg"), withOwn);
        const QString barePath = m_dir.write(QStringLiteral("bare.jpg"), without);
        // Four threads each run four conversions into their own output files, so no two writes
        // share a path.
        constexpr int kThreads = 4;
        constexpr int kRounds = 4;
        // Each thread writes only its own slot, so no lock is needed; results are read only after
        // every join.
        std::vector<QString> failures(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // A thread stops after its first failure so the message it stored is not
                // overwritten.
                for (int round = 0; round < kRounds && failures[size_t(t)].isEmpty(); ++round) {
                    // Alternates per round and per thread: in round 0 threads 0 and 2 use the own
                    // profile and 1 and 3 the bare file, then they swap, so both profiles are
                    // always in use at once.
                    const bool own = (t + round) % 2 == 0;
                    const QString to = path(QStringLiteral("at-once-%1-%2.jpg").arg(t).arg(round));
                    const QString error = imaging::convertEx(own ? ownPath : barePath, to,
                                                             int(kPatches.size()) * kPatchSide, kPatchSide, false, 100);
                    // Patch 1 is cyan, centred at (24, 8); cyan differs between the two reference
                    // lists, so a borrowed transform shows up there.
                    const QColor cyan = QImage(to).pixelColor(kPatchSide + kPatchSide / 2, kPatchSide / 2);
                    const QColor expected = own ? kThroughSmallProfile[1] : kThroughPressProfile[1];
                    // The error is checked before the colour because a failed conversion leaves
                    // nothing meaningful to sample.
                    if (!error.isEmpty())
                        failures[size_t(t)] = error;
                    else if (!near(cyan, expected, 3))
                        failures[size_t(t)] = describe(cyan) + QStringLiteral(" for ") + describe(expected);
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        for (const QString &failure : failures)
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void writtenProfileFitsTheOutput_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<imaging::MetadataKept>("kept");
        // An empty expected profile means the written file must carry no ICC profile at all.
        QTest::addColumn<QByteArray>("expectedProfile"); // empty: none
        // Expected JPEG component count: 3 for colour output, 1 for grey.
        QTest::addColumn<int>("components");

        const QByteArray print = inkPatchesJpeg(kPatches, kPatchSide, InkStorage::AdobeYcck);
        const QByteArray printProfile = smallPressProfile();
        const QByteArray srgb = imaging::srgbProfile();
        const QByteArray adobeRgb = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
        const QByteArray grey = greyProfile();
        QImage colours = quarters(64, 32);
        const QByteArray rgbJpeg = jpegBytes(colours);
        const QByteArray greyJpeg = jpegBytes(colours.convertToFormat(QImage::Format_Grayscale8));
        using imaging::MetadataKept;

        // Ink turned into sRGB carries sRGB's profile, whatever it came with.
        QTest::newRow("print with its profile, all kept")
            << withIccProfile(print, printProfile) << MetadataKept::All << srgb << 3;
        QTest::newRow("print with its profile, profile only")
            << withIccProfile(print, printProfile) << MetadataKept::ColourProfileOnly << srgb << 3;
        QTest::newRow("print without profile") << print << MetadataKept::All << srgb << 3;
        // An RGB picture keeps the profile it was made in.
        QTest::newRow("RGB with an RGB profile, all kept")
            << withIccProfile(rgbJpeg, adobeRgb) << MetadataKept::All << adobeRgb << 3;
        QTest::newRow("RGB with an RGB profile, profile only")
            << withIccProfile(rgbJpeg, adobeRgb) << MetadataKept::ColourProfileOnly << adobeRgb << 3;
        QTest::newRow("RGB without profile") << rgbJpeg << MetadataKept::All << QByteArray() << 3;
        // A profile that does not fit the pixels is left out.
        QTest::newRow("RGB with a print profile")
            << withIccProfile(rgbJpeg, printProfile) << MetadataKept::All << QByteArray() << 3;
        QTest::newRow("RGB with a grey profile")
            << withIccProfile(rgbJpeg, grey) << MetadataKept::All << QByteArray() << 3;
        QTest::newRow("RGB with a damaged profile")
            << withIccProfile(rgbJpeg, adobeRgb.left(100)) << MetadataKept::All << QByteArray() << 3;
        // A grey picture stays grey, one channel, with its grey profile.
        QTest::newRow("grey with a grey profile")
            << withIccProfile(greyJpeg, grey) << MetadataKept::ColourProfileOnly << grey << 1;
        QTest::newRow("grey with an RGB profile")
            << withIccProfile(greyJpeg, adobeRgb) << MetadataKept::All << QByteArray() << 1;
    }
    void writtenProfileFitsTheOutput()
    {
        QFETCH(QByteArray, source);
        QFETCH(imaging::MetadataKept, kept);
        QFETCH(QByteArray, expectedProfile);
        QFETCH(int, components);
        const QString from = m_dir.write(QStringLiteral("profiled.jpg"), source);
        const QString to = path(QStringLiteral("profiled-out.jpg"));
        // 64 MiB budget, 64 shifted left by 20 bits, passed explicitly so the MetadataKept
        // argument can follow.
        imaging::MemoryBudget budget(qint64(64) << 20);
        // An empty returned string means the conversion succeeded.
        QCOMPARE(imaging::convertEx(from, to, 32, 16, false, 90, budget, kept), QString());
        const QByteArray written = readFile(to);
        QCOMPARE(jpegComponents(written), components);
        QCOMPARE(iccProfileOf(written), expectedProfile);
    }

    // What the written sRGB profile is, read by another colour engine.
    void theWrittenSrgbProfileIsSrgb()
    {
        // QColorSpace parses the profile independently of the code that wrote it; equality with
        // the built-in sRGB space shows both engines read the same primaries and transfer curve.
        QCOMPARE(QColorSpace::fromIccProfile(imaging::srgbProfile()), QColorSpace(QColorSpace::SRgb));
    }

    // The same picture gives the same bytes in every run: the profile's
    // creation date is its own, not the time the process made it.
    void theWrittenSrgbProfileCarriesNoTimeOfTheRun()
    {
        // An ICC header keeps its creation date and time at bytes 24 to 35 as six big-endian
        // 16-bit numbers: year, month, day, hour, minute, second.
        const QByteArray header = imaging::srgbProfile().left(36);
        // Guards the byte reads below, which need all 36 bytes.
        QCOMPARE(header.size(), 36);
        const auto field = [&header](int index) {
            // Joins a high and a low byte, e.g. index 0 reads bytes 24 and 25 as the year.
            return (uchar(header[24 + 2 * index]) << 8) | uchar(header[25 + 2 * index]);
        };
        const QDate created(field(0), field(1), field(2));
        QVERIFY(created.isValid());
        QVERIFY(QTime(field(3), field(4), field(5)).isValid());
        // A date equal to today's UTC date points to a timestamp stamped during the run; a fixed
        // date would differ from it.
        QVERIFY2(created != QDateTime::currentDateTimeUtc().date(), "the profile carries the day of the run");
    }
};

// Runs the test object without a GUI application, which these tests do not need.
QTEST_GUILESS_MAIN(TestColourTransform)
#include "tst_colourtransform.moc"
