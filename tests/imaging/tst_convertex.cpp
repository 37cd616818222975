/*
 * Runs imaging::convertEx and imaging::checkEx, plus convertPicture and writeWholeFile, on real
 * files in a fixture folder, and checks the outcome: the exact output size, colours at chosen
 * pixels, the EXIF, XMP, IPTC and ICC data carried over, the sentence given on refusal, and the
 * exact set of entries left in the folder. An empty string from convertEx or checkEx means
 * success; any other string is a refusal that names the file. init wipes and recreates the folder
 * before every slot and data row, so each slot's final entry list shows only what that slot made.
 * Helpers in the anonymous namespace build and read JPEG segments and XMP packets, read the
 * process's I/O and peak memory from /proc, and use lstat to see what stands at a name. Several
 * slots rely on Linux facilities: inotify, setfsuid, FIFOs, umask, file size limits and /proc.
 */
#include "ConvertEx.h"
#include "Limits.h"
#include "MemoryBudget.h"
#include "PictureFixtures.h"
#include "PictureLoader.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "FileSizeLimit.h"

#include "ColourFixtures.h"
#include "ColourTransform.h"

#include <exempi/xmp.h>
#include <exempi/xmpconsts.h>

#include <iostream>
#include <sstream>

#include <filesystem>
#include <thread>
#include <vector>

#include <csignal>
#include <fstream>
#include <string>

#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "Limits.h"
#include "WholeFile.h"

using namespace fixtures;

namespace {

// An APP1 segment with the given payload.
QByteArray app1Segment(const QByteArray &payload)
{
    // The marker comes first, then a big-endian 16-bit length that counts its own two bytes but
    // not the marker. A 29-byte payload therefore gives a length of 31, high byte 0 and low byte
    // 31. The field holds 16 bits, so it is right only for payloads of at most 65533 bytes.
    QByteArray segment("\xff\xe1", 2);
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xff);
    return segment + payload;
}

// The payloads of a JPEG's APP1 segments, in file order, up to its first scan.
QList<QByteArray> app1Payloads(const QByteArray &jpeg)
{
    QList<QByteArray> payloads;
    // Starts after the two-byte start-of-image marker. Each step needs a 0xff byte at the segment
    // start and four bytes for marker and length. The walk ends at the first start-of-scan marker,
    // at any byte other than 0xff, or when the data runs short, so stray bytes between segments
    // hide any APP1 after them.
    for (int at = 2; at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xff && uchar(jpeg[at + 1]) != 0xda;) {
        // The length includes its own two bytes, so the payload is length - 2 bytes starting four
        // bytes past the marker. For a segment at offset 2 with length 31, that is bytes 6 to 34,
        // and the walk moves on to offset 35.
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        // Only APP1 payloads are collected. Every other segment, APP13 included, is skipped by its
        // length.
        if (uchar(jpeg[at + 1]) == 0xe1)
            payloads.append(jpeg.mid(at + 4, length - 2));
        at += 2 + length;
    }
    return payloads;
}

// A figure of this process from a /proc file: the number after label.
qint64 procFigure(const char *file, const std::string &label)
{
    // Reads whitespace-separated tokens. The label must therefore include the colon that the /proc
    // files put after each name.
    std::ifstream in(file);
    std::string word;
    while (in >> word) {
        if (word == label) {
            qint64 value = 0;
            in >> value;
            // The figure is returned in the file's own unit: bytes for rchar, kilobytes for VmHWM.
            return value;
        }
    }
    // -1 means the label was not found or the file could not be opened. Callers take the
    // difference of two readings, so with a missing file both readings are -1 and the difference
    // is 0.
    return -1;
}

// rchar counts every byte that read() and similar calls returned to this process, page-cache hits
// included. It therefore measures how much of the sparse file the conversion read, even when
// nothing came from disk.
qint64 bytesReadByThisProcess()
{
    return procFigure("/proc/self/io", "rchar:");
}

// The resident-memory high-water mark of the whole process, all threads included, in kilobytes.
qint64 peakMemoryKB()
{
    return procFigure("/proc/self/status", "VmHWM:");
}

// Writing 5 to clear_refs resets the high-water mark to the current resident size, so a later
// peakMemoryKB covers only what came after. If the write is not allowed, the stream fails silently
// and the peak covers the whole run.
void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// An XMP payload with one rdf:Description; description holds its namespace
// declarations and attributes, then ">" and its elements.
QByteArray xmpPayload(const QByteArray &description)
{
    // The signature's terminating NUL is included, which makes 29 bytes for 28 characters. xmpOf
    // strips exactly that many bytes before the packet goes to exempi.
    return QByteArray("http://ns.adobe.com/xap/1.0/", 29)
           + R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">)"
             R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
             R"(<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" )"
           + description + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

// What an XMP reader finds in a JPEG's packet.
struct XmpProperties {
    // Set once a packet after the signature parses, even if none of the properties below are in
    // it.
    bool found = false;
    QString title;
    // 0 means the property was absent. The conversion is expected to write 1.
    int orientation = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    // Records only whether a latitude property exists, not its value.
    bool location = false;
};

// Parses every APP1 payload that starts with the XMP signature. A later packet overwrites the
// fields it has and leaves the others as an earlier packet set them, except location, which is
// overwritten every time.
XmpProperties xmpOf(const QByteArray &jpeg)
{
    XmpProperties properties;
    const QByteArray signature("http://ns.adobe.com/xap/1.0/", 29);
    for (const QByteArray &app1 : app1Payloads(jpeg)) {
        if (!app1.startsWith(signature))
            continue;
        // exempi needs its library set up before any parse, so xmp_init is called before each
        // packet.
        xmp_init();
        // Drops the signature with its NUL, so the packet starts at the xpacket processing
        // instruction.
        const QByteArray packet = app1.mid(signature.size());
        XmpPtr xmp = xmp_new(packet.constData(), size_t(packet.size()));
        // A packet that exempi cannot parse ends the search. found stays false unless an earlier
        // packet parsed, and damagedXmpIsLeftOutQuietly relies on this to see that no readable
        // packet was written.
        if (!xmp)
            return properties;
        properties.found = true;
        XmpStringPtr text = xmp_string_new();
        // The title is an rdf:Alt. The x-default entry is asked for because the fixtures write the
        // title under that language.
        if (xmp_get_localized_text(xmp, NS_DC, "title", nullptr, "x-default", nullptr, text, nullptr))
            properties.title = QString::fromUtf8(xmp_string_cstr(text));
        xmp_string_free(text);
        int32_t value = 0;
        // One value variable serves all three integer properties. A field is written only when its
        // getter succeeds, so an absent property leaves the field at 0 rather than at the value
        // read just before.
        if (xmp_get_property_int32(xmp, NS_TIFF, "Orientation", &value, nullptr))
            properties.orientation = value;
        if (xmp_get_property_int32(xmp, NS_EXIF, "PixelXDimension", &value, nullptr))
            properties.pixelWidth = value;
        if (xmp_get_property_int32(xmp, NS_EXIF, "PixelYDimension", &value, nullptr))
            properties.pixelHeight = value;
        properties.location = xmp_has_property(xmp, NS_EXIF, "GPSLatitude");
        // The text buffer and the parsed packet are freed on each pass, so a file with several
        // packets leaves nothing allocated.
        xmp_free(xmp);
    }
    return properties;
}

// What stands at a name, as lstat sees it.
QString entryKind(const QString &path)
{
    // lstat, not stat, so a link at the name is reported as a link and not as what it points to.
    struct stat entry {};
    // Any lstat failure reads as nothing, not only a missing entry.
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return QStringLiteral("nothing");
    if (S_ISREG(entry.st_mode))
        return QImageReader(path).canRead() ? QStringLiteral("picture") : QStringLiteral("file");
    if (S_ISLNK(entry.st_mode))
        return QStringLiteral("link");
    if (S_ISDIR(entry.st_mode))
        return QStringLiteral("folder");
    if (S_ISFIFO(entry.st_mode))
        return QStringLiteral("pipe");
    if (S_ISCHR(entry.st_mode))
        return QStringLiteral("device");
    if (S_ISSOCK(entry.st_mode))
        return QStringLiteral("socket");
    // Block devices and any other kind fall here.
    return QStringLiteral("other");
}

// A listening-free Unix socket bound at path; the descriptor stays open.
bool bindSocket(const QString &path)
{
    // SOCK_CLOEXEC keeps the descriptor out of any child process the test starts.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // sun_path needs room for the terminating NUL, so a name that fills it or is longer is
    // refused.
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    // The zero-initialised address supplies the NUL after the copied name.
    std::copy(name.begin(), name.end(), address.sun_path);
    // bind creates the socket entry at path, and fails if anything already stands there.
    return ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

// Sets the process's umask for as long as it lives.
class Umask {
public:
    // ::umask returns the mask it replaces, so one call both sets the new mask and saves the old
    // one.
    explicit Umask(mode_t mask) : m_previous(::umask(mask)) {}
    // The umask belongs to the whole process, so while a Umask lives, files created by any thread
    // get this mask.
    ~Umask() { ::umask(m_previous); }
    // A copy would restore the saved mask a second time, possibly after another Umask had set its
    // own.
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    const mode_t m_previous;
};

// Keeps the permission bits together with the set-user-ID, set-group-ID and sticky bits (07777)
// and drops the file type. mode_t(-1) marks a name lstat cannot see; it never equals a masked real
// mode.
mode_t permissionsOf(const QString &path)
{
    struct stat entry {};
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 ? entry.st_mode & 07777 : mode_t(-1);
}

// A JPEG cut right after its scan header, with a few bytes of its data: all a
// reader needs to see the picture's size.
QByteArray headerAndScanStart(const QByteArray &jpeg)
{
    // The 20 bytes after the first start-of-scan marker hold the 14-byte marker and scan header of
    // a three-component scan, plus six data bytes. With no such marker, indexOf gives -1 and only
    // the first 19 bytes are kept.
    return jpeg.left(jpeg.indexOf("\xff\xda") + 20);
}

} // namespace

// Each slot writes its inputs into m_dir, runs the conversion and then inspects the result and the
// folder. The expected entry lists rely on init having emptied the folder first.
class TestConvertEx : public QObject {
    Q_OBJECT

private:
    // One fixture folder shared by all slots. init empties it before each slot and each data row.
    FixtureFolder m_dir;
    // Builds a name inside the folder without checking that it exists, so slots can name outputs
    // not yet written.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The folder's entries, to see that nothing was left behind.
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

private slots:
    // removeRecursively deletes the folder itself, so it must be made again before any slot writes
    // into it.
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
    }

    // The width and height are used exactly as asked, never fitted to the source's proportion: the
    // 640 x 480 row asked for 17 x 300 must come out 17 x 300.
    void writesExactSizeAsJpeg_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("jpeg shrunk in proportion") << jpegBytes(noise(1600, 1200)) << 500 << 375;
        QTest::newRow("jpeg reduced by the decoder, sides not multiples of 8") << jpegBytes(noise(1203, 901)) << 100 << 75;
        QTest::newRow("jpeg aspect ratio broken") << jpegBytes(noise(640, 480)) << 17 << 300;
        QTest::newRow("jpeg enlarged") << jpegBytes(noise(40, 30)) << 400 << 300;
        QTest::newRow("progressive jpeg") << jpegBytes(noise(800, 600), 90, true) << 200 << 150;
        QTest::newRow("one pixel") << jpegBytes(noise(64, 64)) << 1 << 1;
        QTest::newRow("one pixel line") << jpegBytes(noise(1000, 3)) << 500 << 1;
        QTest::newRow("grey jpeg") << jpegBytes(noise(64, 64).convertToFormat(QImage::Format_Grayscale8)) << 32 << 20;
    }
    // Besides the size, the slot checks that the source is unchanged byte for byte and that only
    // source and result remain, so no temporary file survives a successful write.
    void writesExactSizeAsJpeg()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, width);
        QFETCH(int, height);
        const QString from = m_dir.write("in.jpg", source);
        const QString to = path("out.jpg");
        QCOMPARE(imaging::convertEx(from, to, width, height, false, 70), QString());
        QImageReader reader(to);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(width, height));
        QVERIFY(!reader.read().isNull());
        QCOMPARE(readFile(from), source);
        QCOMPARE(entries(), QStringList({"in.jpg", "out.jpg"}));
    }

    // The same four-quarter picture as baseline JPEG, progressive JPEG and BMP, so the placement
    // of colours is checked across decoders.
    void keepsColoursOfQuarters_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::newRow("baseline") << jpegBytes(quarters(512, 256));
        QTest::newRow("progressive") << jpegBytes(quarters(512, 256), 90, true);
        // The BMP bytes come from QImage::save into a QBuffer inside a lambda that is called at
        // once, so the row receives finished bytes.
        QTest::newRow("bmp") << [] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            quarters(512, 256).save(&buffer, "BMP");
            return bytes;
        }();
    }
    // Each probe sits four pixels in from a corner of the 64 x 32 result. Even a 16 x 16 block
    // around each probe lies inside one 32 x 16 quarter, so blending at the quarter borders does
    // not reach it.
    void keepsColoursOfQuarters()
    {
        QFETCH(QByteArray, source);
        const QString from = m_dir.write("in.bin", source);
        const QString to = path("out.jpg");
        QCOMPARE(imaging::convertEx(from, to, 64, 32, false, 70), QString());
        const QImage out(to);
        QCOMPARE(out.size(), QSize(64, 32));
        QVERIFY(near(out.pixelColor(4, 4), quarterColour(0)));
        QVERIFY(near(out.pixelColor(59, 4), quarterColour(1)));
        QVERIFY(near(out.pixelColor(4, 27), quarterColour(2)));
        QVERIFY(near(out.pixelColor(59, 27), quarterColour(3)));
    }

    // Stored as 512 x 256 quarters; upright the picture is 256 x 512 for the
    // orientations that turn it by a quarter.
    void turnsUprightBeforeScaling_data()
    {
        // topLeft and topRight give which stored quarter, numbered as quarterColour numbers them,
        // must appear at the upright result's top corners. Orientation 6, for example, puts stored
        // quarter 2 at the top left.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("sideways");
        QTest::addColumn<int>("topLeft");
        QTest::addColumn<int>("topRight");
        QTest::newRow("1 as stored") << 1 << false << 0 << 1;
        QTest::newRow("2 mirrored") << 2 << false << 1 << 0;
        QTest::newRow("3 turned half") << 3 << false << 3 << 2;
        QTest::newRow("4 flipped") << 4 << false << 2 << 3;
        QTest::newRow("5 transposed") << 5 << true << 0 << 2;
        QTest::newRow("6 turned right") << 6 << true << 2 << 0;
        QTest::newRow("7 transversed") << 7 << true << 3 << 1;
        QTest::newRow("8 turned left") << 8 << true << 1 << 3;
    }
    // The target follows the upright shape: 32 x 64 for the four sideways orientations, because
    // turning the 512 x 256 picture makes it 256 x 512.
    void turnsUprightBeforeScaling()
    {
        QFETCH(int, orientation);
        QFETCH(bool, sideways);
        QFETCH(int, topLeft);
        QFETCH(int, topRight);
        const QString from = m_dir.write("phone.jpg", withExifOrientation(jpegBytes(quarters(512, 256)), orientation));
        const QString to = path("out.jpg");
        // Small enough that the decoder reduces the picture first.
        const QSize target = sideways ? QSize(32, 64) : QSize(64, 32);
        QCOMPARE(imaging::convertEx(from, to, target.width(), target.height(), false, 70), QString());

        QImageReader reader(to);
        // Automatic transformation is off, so the pixels are read as stored. With it on, a
        // leftover orientation tag would turn them again and hide a missing rotation.
        reader.setAutoTransform(false);
        // The written file must ask for no transformation at all.
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
        const QImage out = reader.read();
        QCOMPARE(out.size(), target);
        QVERIFY2(near(out.pixelColor(3, 3), quarterColour(topLeft)), qPrintable(out.pixelColor(3, 3).name()));
        // The right probe is four pixels in from the right edge, at width - 4, whatever shape the
        // target has.
        QVERIFY2(near(out.pixelColor(target.width() - 4, 3), quarterColour(topRight)),
                 qPrintable(out.pixelColor(target.width() - 4, 3).name()));
        // The EXIF block stays, saying that the picture is upright now.
        const ReadExif exif = readExif(readFile(to));
        QVERIFY(exif.valid);
        QCOMPARE(exif.tags.orientation, 1);
    }

    // One row has orientation 6 and every optional part. The other row is upright with none of
    // them, so both dropping the optional parts and keeping the result correct without them are
    // seen.
    void keepsTheCameraExif_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("withSizeTags");
        QTest::addColumn<bool>("withMakerNoteAndPlace");
        QTest::newRow("turned right, with thumbnail, size tags, maker note and place") << 6 << true << true;
        QTest::newRow("upright, no size tags") << 1 << false << false;
    }
    // The maker's note is left out; what the camera recorded in standard
    // entries (camera, date, place) stays.
    void keepsTheCameraExif()
    {
        QFETCH(int, orientation);
        QFETCH(bool, withSizeTags);
        QFETCH(bool, withMakerNoteAndPlace);
        CameraExif camera{"Camtek", "Camtek P7", "2025:07:14 18:03:27", orientation, 0, 0, true,
                          withMakerNoteAndPlace, withMakerNoteAndPlace};
        // Size tags are set only in the first row. The slot expects 0 in the output when the
        // source had none.
        if (withSizeTags) {
            camera.pixelWidth = 512;
            camera.pixelHeight = 256;
        }
        const QString from = m_dir.write("camera.jpg", withCameraExif(jpegBytes(quarters(512, 256)), camera));
        // Only orientation 6 is sideways among these rows, so only it gets the tall target.
        const QSize target = orientation == 6 ? QSize(32, 64) : QSize(64, 32);
        const QString to = path("out.jpg");
        QCOMPARE(imaging::convertEx(from, to, target.width(), target.height(), false, 70), QString());

        const ReadExif exif = readExif(readFile(to));
        QVERIFY(exif.valid);
        QCOMPARE(exif.tags.make, camera.make);
        QCOMPARE(exif.tags.model, camera.model);
        QCOMPARE(exif.tags.dateTaken, camera.dateTaken);
        QCOMPARE(exif.tags.orientation, 1);
        // No thumbnail survives, whatever the source had.
        QVERIFY(!exif.tags.thumbnail);
        // Size tags, where present, are rewritten to the result's size and not kept at 512 x 256.
        QCOMPARE(exif.tags.pixelWidth, withSizeTags ? target.width() : 0);
        QCOMPARE(exif.tags.pixelHeight, withSizeTags ? target.height() : 0);
        QVERIFY(!exif.tags.makerNote);
        // The place is kept exactly when the source recorded one.
        QCOMPARE(exif.tags.location, withMakerNoteAndPlace);
        // Upright: orientation 6 puts the stored bottom left (blue) at the top left.
        QImageReader reader(to);
        reader.setAutoTransform(false);
        const QImage out = reader.read();
        QCOMPARE(out.size(), target);
        QVERIFY(near(out.pixelColor(3, 3), quarterColour(orientation == 6 ? 2 : 0)));
    }

    // The XMP packet goes with the picture; what the conversion changed is
    // set right in it, however the packet spells it.
    void keepsXmpWithTheOutputsOrientationAndSize_data()
    {
        // The rows spell the same three values four ways: as attributes (one with single quotes),
        // as elements, under other prefixes bound to the same namespace URIs, and with
        // rdf:datatype. Each row must come out with the same values, so the rewrite has to go by
        // namespace and not by prefix or quoting.
        QTest::addColumn<QByteArray>("description");
        const QByteArray namespaces = R"(xmlns:tiff="http://ns.adobe.com/tiff/1.0/" )"
                                      R"(xmlns:exif="http://ns.adobe.com/exif/1.0/")";
        QTest::newRow("attributes") << namespaces + R"( tiff:Orientation="6" exif:PixelXDimension="512" )"
                                                    R"(exif:PixelYDimension='256'>)";
        QTest::newRow("elements") << namespaces + "><tiff:Orientation>6</tiff:Orientation>"
                                                  "<exif:PixelXDimension>512</exif:PixelXDimension>"
                                                  "<exif:PixelYDimension>256</exif:PixelYDimension>";
        QTest::newRow("another prefix bound to the namespaces")
            << QByteArray(R"(xmlns:t="http://ns.adobe.com/tiff/1.0/" xmlns:e="http://ns.adobe.com/exif/1.0/" )"
                          R"(t:Orientation="6"><e:PixelXDimension>512</e:PixelXDimension>)"
                          "<e:PixelYDimension>256</e:PixelYDimension>");
        QTest::newRow("with datatypes")
            << namespaces + R"(><tiff:Orientation rdf:datatype="http://www.w3.org/2001/XMLSchema#integer">6)"
                            "</tiff:Orientation>"
                            R"(<exif:PixelXDimension rdf:datatype="http://www.w3.org/2001/XMLSchema#integer">)"
                            "512</exif:PixelXDimension><exif:PixelYDimension>256</exif:PixelYDimension>";
    }
    void keepsXmpWithTheOutputsOrientationAndSize()
    {
        QFETCH(QByteArray, description);
        // The title follows the row's text, inside the same rdf:Description, and must come through
        // unchanged.
        const QByteArray payload = xmpPayload(description + "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">"
                                                            "Sommerferien am See</rdf:li></rdf:Alt></dc:title>");
        // The EXIF orientation is also 6, so EXIF and XMP agree that the stored picture lies
        // sideways.
        const QByteArray jpeg = withExifOrientation(jpegBytes(quarters(512, 256)), 6);
        // The XMP segment is inserted right after the two-byte start-of-image marker.
        const QString from = m_dir.write("tagged.jpg", jpeg.left(2) + app1Segment(payload) + jpeg.mid(2));
        const QString to = path("out.jpg");
        // 32 x 64 is the upright shape of the 512 x 256 picture turned by orientation 6.
        QCOMPARE(imaging::convertEx(from, to, 32, 64, false, 70), QString());

        const XmpProperties kept = xmpOf(readFile(to));
        QVERIFY2(kept.found, "the output has no XMP packet");
        QCOMPARE(kept.title, QString("Sommerferien am See"));
        QCOMPARE(kept.orientation, 1);
        QCOMPARE(kept.pixelWidth, 32);
        QCOMPARE(kept.pixelHeight, 64);
    }

    // A packet the XMP library cannot read is left out, and the library's own
    // complaint stays off the terminal (it writes to std::cerr); what was
    // left out is the conversion's note, for the picture's line.
    void damagedXmpIsLeftOutQuietly()
    {
        // Drops the last 40 bytes, cutting into the closing tags after an rdf:li left open, so
        // exempi cannot parse the packet.
        const QByteArray payload = xmpPayload("><dc:title><rdf:Alt><rdf:li").chopped(40);
        const QByteArray jpeg = jpegBytes(quarters(128, 64));
        const QString from = m_dir.write("damaged.jpg", jpeg.left(2) + app1Segment(payload) + jpeg.mid(2));
        // std::cerr is pointed at a string stream only around the call and restored before any
        // check, so a failing QCOMPARE cannot leave it redirected.
        std::ostringstream caught;
        std::streambuf *const was = std::cerr.rdbuf(caught.rdbuf());
        const QString answer = imaging::convertEx(from, path("out.jpg"), 64, 32, false, 70);
        std::cerr.rdbuf(was);
        QCOMPARE(answer, QString());
        // Nothing reached cerr: exempi's complaint stayed off the terminal.
        QCOMPARE(QString::fromStdString(caught.str()), QString());
        QVERIFY(!xmpOf(readFile(path("out.jpg"))).found);

        // convertPicture takes a MemoryBudget, which convertEx does not. This one, sized
        // kConversionBudgetBytes, serves all three calls below.
        imaging::MemoryBudget budget(imaging::kConversionBudgetBytes);
        // The request names source, destination and size; the later call adds quality and a byte
        // limit. The Written result keeps a refusal (error) apart from a remark that does not stop
        // the conversion (note).
        const imaging::Written noted = imaging::convertPicture({from, path("noted.jpg"), QSize(64, 32)}, budget);
        QCOMPARE(noted.error, QString());
        QCOMPARE(noted.note, QStringLiteral("its XMP packet cannot be read, so it is left out"));
        // Within a limit in bytes, the same note; a packet that is read, none.
        const imaging::Written within =
            imaging::convertPicture({from, path("within.jpg"), QSize(64, 32), 70, 100000}, budget);
        QCOMPARE(within.note, noted.note);
        const QString readable = m_dir.write(
            "readable.jpg", jpeg.left(2) + app1Segment(xmpPayload("><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">"
                                                                  "Hafen</rdf:li></rdf:Alt></dc:title>"))
                                + jpeg.mid(2));
        // A packet that parses gives no note and is kept in the output.
        const imaging::Written plain = imaging::convertPicture({readable, path("plain.jpg"), QSize(64, 32)}, budget);
        QCOMPARE(plain.error, QString());
        QCOMPARE(plain.note, QString());
        QVERIFY(xmpOf(readFile(path("plain.jpg"))).found);
    }

    // What the file carries besides EXIF and XMP goes with it byte for byte:
    // IPTC (captions, credit, copyright notice), the XMP extension, comments.
    void keepsIptcAndExtendedXmpAsStored()
    {
        // A Photoshop resource block with an IPTC caption (record 2, dataset 120).
        const QByteArray caption = "Hafen von Lindau im Abendlicht";
        QByteArray iptc = QByteArray("\x1c\x02\x78", 3) + char(caption.size() >> 8) + char(caption.size() & 0xff)
                          + caption;
        QByteArray block = QByteArray("Photoshop 3.0\0" "8BIM\x04\x04\0\0", 20);
        // The resource's length goes in four big-endian bytes, highest first.
        for (int shift = 24; shift >= 0; shift -= 8)
            block += char((iptc.size() >> shift) & 0xff);
        block += iptc;
        // The extension payload holds its signature with NUL, a 32-character id that the main
        // packet names in HasExtendedXMP, then the full length and the offset as big-endian 32-bit
        // numbers, 16 and 0, where 16 is the size of the extended data.
        const QByteArray extension = QByteArray("http://ns.adobe.com/xmp/extension/\0", 35)
                                     + "0123456789ABCDEF0123456789ABCDEF" + QByteArray("\0\0\0\x10\0\0\0\0", 8)
                                     + "<extended data/>";
        const QByteArray main = xmpPayload(R"(xmlns:xmpNote="http://ns.adobe.com/xmp/note/" )"
                                           R"(xmpNote:HasExtendedXMP="0123456789ABCDEF0123456789ABCDEF">)");
        const QByteArray jpeg = jpegBytes(quarters(128, 64));
        // The APP13 header is built by hand the same way app1Segment builds APP1, with its own
        // marker.
        QByteArray app13("\xff\xed", 2);
        app13 += char((block.size() + 2) >> 8);
        app13 += char((block.size() + 2) & 0xff);
        // In the file come the main XMP, the extension, APP13, then the encoder's own segments.
        // The checks below only ask that each block appears whole somewhere in the output.
        const QString from = m_dir.write("news.jpg", jpeg.left(2) + app1Segment(main) + app1Segment(extension)
                                                         + app13 + block + jpeg.mid(2));
        QCOMPARE(imaging::convertEx(from, path("out.jpg"), 64, 32, false, 70), QString());
        const QByteArray out = readFile(path("out.jpg"));
        QVERIFY(out.contains(app13 + block));
        QVERIFY(out.contains(app1Segment(extension)));
    }

    // Hostile EXIF blocks: the picture is converted, with what can be kept.
    void survivesBrokenExif_data()
    {
        // Each row is a whole APP1 payload starting with the EXIF signature. They range from the
        // signature alone to counts and offsets that point far past the block.
        QTest::addColumn<QByteArray>("exif");
        QTest::newRow("only the signature") << QByteArray("Exif\0\0", 6);
        QTest::newRow("offset beyond the block") << QByteArray("Exif\0\0MM\0\x2a\x7f\xff\xff\xff", 14);
        QTest::newRow("entry count beyond the block")
            << QByteArray("Exif\0\0II\x2a\0\x08\0\0\0\xff\xff\x12\x01\x03\0\x01\0\0\0\x06\0", 24);
        QTest::newRow("orientation as a long count") << QByteArray(
            "Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\xff\xff\xff\xff\0\x06\0\0\0\0\0\0", 32);
    }
    // An EXIF block that cannot be read may cost only metadata: the size check shows that a
    // picture was still written.
    void survivesBrokenExif()
    {
        QFETCH(QByteArray, exif);
        const QByteArray jpeg = jpegBytes(quarters(128, 64));
        const QString from = m_dir.write("odd.jpg", jpeg.left(2) + app1Segment(exif) + jpeg.mid(2));
        QCOMPARE(imaging::convertEx(from, path("out.jpg"), 64, 32, false, 70), QString());
        QCOMPARE(QImageReader(path("out.jpg")).size(), QSize(64, 32));
    }

    // jpegBytes embeds the profile of the image's colour space. The result must carry one that
    // compares equal.
    void keepsTheColourProfile()
    {
        QImage image = quarters(200, 100);
        image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        const QString from = m_dir.write("adobe.jpg", jpegBytes(image));
        const QString to = path("out.jpg");
        QCOMPARE(imaging::convertEx(from, to, 40, 20, false, 70), QString());
        QCOMPARE(QImage(to).colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
    }

    // A colour profile of megabytes on a small output would make nearly all
    // of the file: the pixels are brought into sRGB and carry sRGB's small
    // profile. A profile of ordinary size goes with the picture as it is.
    void hugeColourProfileOnASmallOutput_data()
    {
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("kept");
        QTest::newRow("ordinary") << 0 << true;
        // 2 << 20 is two megabytes of zero padding.
        QTest::newRow("two megabytes") << (2 << 20) << false;
    }
    void hugeColourProfileOnASmallOutput()
    {
        QFETCH(int, padding);
        QFETCH(bool, kept);
        // QColorSpace serialises its own ICC profile, which the padding then enlarges.
        QByteArray icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
        icc += QByteArray(padding, '\0');
        // The header's size field (big-endian) counts the padding, as a profile with a large private tag would.
        for (int i = 0; i < 4; ++i)
            icc[i] = char((quint32(icc.size()) >> (24 - 8 * i)) & 0xff);
        // A flat fill, so any pixel shows the colour conversion.
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(qRgb(30, 160, 60));
        const QString from = m_dir.write("profiled.jpg", withIccProfile(jpegBytes(image), icc));
        QCOMPARE(imaging::convertEx(from, path("out.jpg"), 80, 60, false, 70), QString());

        const QByteArray out = readFile(path("out.jpg"));
        const QByteArray written = iccProfileOf(out);
        // A profile of ordinary size must come through byte for byte.
        if (kept) {
            QCOMPARE(written, icc);
            return;
        }
        // srgbProfile gives the component's own sRGB profile, so the written bytes are compared
        // exactly.
        QCOMPARE(written, imaging::srgbProfile());
        // The whole file stays under 64 KB; keeping the 2 MB profile would have made it megabytes.
        QVERIFY2(out.size() < 64 * 1024, qPrintable(QString::number(out.size())));
        // The green seen through Adobe RGB, now in sRGB's numbers: more saturated than stored.
        const QColor seen = QImage(path("out.jpg")).pixelColor(40, 30);
        QVERIFY2(seen.green() > 160 && seen.red() < 30, qPrintable(seen.name()));
    }

    void takesTheFirstFrameOfGifAndFillsTransparencyWhite()
    {
        // Palette index 2, black, is passed as gif's last argument and stands for transparency in
        // the first frame.
        const QList<QColor> palette{Qt::red, Qt::blue, Qt::black};
        // The second frame is all blue. A result that took it would show blue and not the red of
        // frame one.
        QList<int> first(40 * 30, 0), second(40 * 30, 1);
        for (int i = 0; i < 40 * 15; ++i)
            first[i] = 2; // the top half transparent
        const QString from = m_dir.write("anim.gif", gif(40, 30, {first, second}, palette, 2));
        const QString to = path("out.jpg");
        // Only the width is halved and the 30 rows stay. Transparency covers rows 0 to 14, so the
        // probe at row 3 lies in the transparent half and the one at row 26 in the red half.
        QCOMPARE(imaging::convertEx(from, to, 20, 30, false, 90), QString());
        const QImage out(to);
        QCOMPARE(out.size(), QSize(20, 30));
        // Transparent pixels must come out white, not the black of their palette entry.
        QVERIFY2(near(out.pixelColor(10, 3), Qt::white), qPrintable(out.pixelColor(10, 3).name()));
        QVERIFY2(near(out.pixelColor(10, 26), Qt::red), qPrintable(out.pixelColor(10, 26).name()));
    }

    void convertsA36MegapixelBmp()
    {
        // 7360 x 4912 is 36,152,320 pixels, written straight to disk by writeGreyBmp.
        const QString from = path("big.bmp");
        QVERIFY(writeGreyBmp(from, 7360, 4912, 0x80));
        const QString to = path("out.jpg");
        // 500 x 334 keeps the proportion to the nearest pixel: 4912 x 500 / 7360 is 333.7.
        QCOMPARE(imaging::convertEx(from, to, 500, 334, false, 70), QString());
        QCOMPARE(QImageReader(to).size(), QSize(500, 334));
        // A tolerance of 4 allows for JPEG rounding on flat grey.
        QVERIFY(near(QImage(to).pixelColor(250, 160), QColor(0x80, 0x80, 0x80), 4));
    }

    // ---- refusals: nothing written, nothing touched ----

    void refusesTheSourceAsDestination_data()
    {
        // The destination is built as the folder + "/" + the row's text, so "doubled separator"
        // gives two slashes and "up and back" leaves the folder and comes back in by its own name.
        QTest::addColumn<QString>("destination");
        QTest::newRow("same path") << "photo.jpg";
        QTest::newRow("doubled separator") << "/photo.jpg";
        QTest::newRow("dot folder") << "./photo.jpg";
        QTest::newRow("up and back") << "../" + QFileInfo(m_dir.path()).fileName() + "/photo.jpg";
        QTest::newRow("symbolic link to it") << "link.jpg";
        QTest::newRow("hard link to it") << "hard.jpg";
    }
    void refusesTheSourceAsDestination()
    {
        QFETCH(QString, destination);
        const QByteArray original = jpegBytes(noise(300, 200));
        const QString from = m_dir.write("photo.jpg", original);
        // Both links are made in every row, so the final entry list is the same whichever row ran.
        QVERIFY(QFile::link(from, path("link.jpg")));
        std::filesystem::create_hard_link(QFile::encodeName(from).toStdString(),
                                          QFile::encodeName(path("hard.jpg")).toStdString());
        const QString error = imaging::convertEx(from, m_dir.path() + "/" + destination, 100, 50, false, 70);
        // The refusal names the source file.
        QVERIFY(error.contains("photo.jpg"));
        // The source's bytes, the folder's entries and the symbolic link all stay as they were.
        QCOMPARE(readFile(from), original);
        QCOMPARE(entries(), QStringList({"hard.jpg", "link.jpg", "photo.jpg"}));
        QVERIFY(QFileInfo(path("link.jpg")).isSymLink());
    }

    void refusesBrokenOrHostileSources_data()
    {
        // An empty reason matches any error, because every string contains the empty one. Such a
        // row still requires the file's name in the refusal and nothing written.
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("reason");
        const QByteArray baseline = jpegBytes(noise(400, 300));
        const QByteArray progressive = jpegBytes(noise(400, 300), 90, true);
        // Cut at six tenths: the header is whole and the scan is partly there.
        QTest::newRow("baseline jpeg cut off") << baseline.left(baseline.size() * 6 / 10) << "cut off";
        QTest::newRow("progressive jpeg cut off") << progressive.left(progressive.size() * 6 / 10) << "cut off";
        QTest::newRow("jpeg cut off before its pixels") << baseline.left(200) << "";
        // From 400 x 300 down to 100 x 75 is a quarter on each side, so the decoder may scale down
        // while decoding. The cut must still be caught.
        QTest::newRow("jpeg reduced while cut off") << baseline.left(baseline.size() / 2) << "cut off";
        QByteArray scrambled = baseline;
        for (int i = scrambled.size() / 3; i < scrambled.size() / 3 + 64; ++i)
            scrambled[i] = char(0xff);
        QTest::newRow("jpeg with a scrambled stretch") << scrambled << "";
        QTest::newRow("gif claiming 65535 x 65535") << gifHeaderOnly(65535, 65535) << "megapixels";
        QTest::newRow("progressive jpeg of 631 scans, each coefficient bit by bit") << manyScanJpeg(64, 48)
                                                                                  << "scans, more than the 500";
        // lastIndexOf finds the final scan. Its bytes up to the two-byte end marker are repeated a
        // thousand times, then the end marker is put back.
        QTest::newRow("progressive jpeg with its last scan a thousand times") << [&progressive] {
            // The last scan again and again: each one a full pass for the decoder.
            const int lastScan = int(progressive.lastIndexOf("\xff\xda"));
            const QByteArray scan = progressive.mid(lastScan, progressive.size() - 2 - lastScan);
            return progressive.left(progressive.size() - 2) + scan.repeated(1000) + QByteArray("\xff\xd9");
        }() << "";
        // A header-only GIF at 9000 x 9000 is not refused for its size; it fails in its pixel
        // data, and the refusal names the row where the data ends.
        QTest::newRow("gif whose data ends after a pixel") << gifHeaderOnly(9000, 9000) << "ends in row 1 of";
        QTest::newRow("bmp claiming 40000 x 40000") << bmpHeaderOnly(40000, 40000) << "";
        QTest::newRow("bmp claiming a negative width") << bmpHeaderOnly(-5, 10) << "";
        QTest::newRow("bmp without its pixels") << bmpHeaderOnly(2000, 1000) << "";
        QByteArray bmp;
        {
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            noise(300, 200).save(&buffer, "BMP");
        }
        QTest::newRow("bmp cut off") << bmp.left(bmp.size() * 6 / 10) << "";
        // One 300 x 200 frame, all index 1, cut at six tenths like the BMP above.
        const QByteArray animation = gif(300, 200, {QList<int>(300 * 200, 1)}, {Qt::red, Qt::blue});
        QTest::newRow("gif cut off") << animation.left(animation.size() * 6 / 10) << "";
        QTest::newRow("empty file") << QByteArray() << "";
        QTest::newRow("text") << QByteArray("not a picture at all\n") << "";
        // Qt can read PPM, yet the refusal lists the formats the component accepts.
        QTest::newRow("ppm is not offered") << [] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            noise(20, 20).save(&buffer, "PPM");
            return bytes;
        }() << "JPEG, HEIC, AVIF, PNG, WebP, TIFF, GIF or BMP";
        // Each scan is a pass over every block: a large picture may have fewer.
        QTest::newRow("progressive jpeg of 8192 x 4096 in 65 scans") << flatProgressiveJpeg(8192, 4096, 65)
                                                                   << "at least 65 scans, more than the 64";
    }
    // Whatever the reason, only the source is left in the folder.
    void refusesBrokenOrHostileSources()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, reason);
        const QString from = m_dir.write("bad.jpg", source);
        const QString to = path("out.jpg");
        const QString error = imaging::convertEx(from, to, 100, 75, false, 70);
        QVERIFY2(error.contains("bad.jpg"), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(entries(), QStringList({"bad.jpg"}));
    }

    // The first warning that means damage ends the decode, and the refusal
    // gives the decoder's own words for it; harmless warnings before it are
    // not what the refusal names.
    void refusesDamagedJpegsWithTheRealReason_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("reason");
        const QByteArray baseline = jpegBytes(noise(400, 300));
        const QByteArray progressive = jpegBytes(noise(400, 300), 90, true);
        const QByteArray small = jpegBytes(noise(16, 16));
        QTest::newRow("bytes flipped in the middle of the scan")
            << withScanBytesFlipped(baseline, 20000, 8) << "Corrupt JPEG data";
        QTest::newRow("bytes flipped in a progressive scan")
            << withScanBytesFlipped(progressive, 3000, 8) << "Corrupt JPEG data";
        // Without the two-byte end marker, the decoder warns that the file ends early.
        QTest::newRow("cut just before the end marker") << baseline.left(baseline.size() - 2)
                                                        << "Premature end of JPEG file";
        QTest::newRow("progressive cut just before the end marker")
            << progressive.left(progressive.size() - 2) << "Premature end of JPEG file";
        // A 16 x 16 file whose frame header claims 193 x 31423; its few bytes run out long before
        // that height.
        QTest::newRow("a few bytes claiming 193 x 31423 pixels")
            << withClaimedSize(small, 193, 31423) << "Corrupt JPEG data";
        // A height of 0 in the frame header leaves the height to a DNL marker, and the refusal
        // must name it. The JFIF revision 2 warning comes first and must not be the one reported,
        // which is why the slot checks that no "JFIF" appears.
        QTest::newRow("unknown JFIF revision, then a height left to a DNL marker")
            << withJfifVersion(withClaimedSize(small, 16, 0), 2) << "DNL";
        QTest::newRow("scan data left over after the picture ended") << [&small] {
            // A whole second picture's scan glued to the first one's.
            const int end = int(small.size()) - 2;
            // scan is the first start-of-scan marker. Its two length bytes give the scan header's
            // length, so data is where the coded bytes start, and those bytes up to the end marker
            // are inserted a second time.
            const int scan = int(small.indexOf("\xff\xda"));
            const int data = scan + 2 + ((uchar(small[scan + 2]) << 8) | uchar(small[scan + 3]));
            return small.left(end) + small.mid(data, end - data) + small.right(2);
        }() << "extraneous bytes";
    }
    void refusesDamagedJpegsWithTheRealReason()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, reason);
        const QString from = m_dir.write("bad.jpg", source);
        const QString error = imaging::convertEx(from, path("out.jpg"), 100, 75, false, 70);
        // The refusal starts with a fixed sentence that holds the full source path; the decoder's
        // own words follow.
        QVERIFY2(error.startsWith(QStringLiteral("The picture \"%1\" cannot be converted: ").arg(from)),
                 qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY2(!error.contains("JFIF"), qPrintable(error));
        QCOMPARE(entries(), QStringList({"bad.jpg"}));
    }

    // Warnings that leave every pixel right do not stop a conversion.
    void convertsJpegsWithHarmlessWarnings_data()
    {
        QTest::addColumn<QByteArray>("source");
        const QByteArray jpeg = jpegBytes(quarters(128, 64));
        QTest::newRow("unknown JFIF revision") << withJfifVersion(jpeg, 2);
        QTest::newRow("stray bytes between header segments") << jpeg.left(20) + QByteArray(7, '\x55') + jpeg.mid(20);
        QTest::newRow("two stray bytes after the scan")
            << jpeg.left(jpeg.size() - 2) + QByteArray("\x12\x34", 2) + jpeg.right(2);
        QTest::newRow("trailing data after the end marker") << jpeg + QByteArray(300, '\x01');
    }
    // The probe at (4, 4) shows that the pixels were decoded right, not merely that a file was
    // written.
    void convertsJpegsWithHarmlessWarnings()
    {
        QFETCH(QByteArray, source);
        const QString from = m_dir.write("odd.jpg", source);
        QCOMPARE(imaging::convertEx(from, path("out.jpg"), 64, 32, false, 70), QString());
        QVERIFY(near(QImage(path("out.jpg")).pixelColor(4, 4), quarterColour(0)));
    }

    // The bound is on what decoding holds, not on the size claimed: a 108
    // megapixel photo decodes at an eighth into little memory.
    void convertsA108MegapixelJpeg()
    {
        const QString from = path("phone.jpg");
        // 12000 x 9000 is 108 megapixels, written straight to a file.
        QVERIFY(writeLargeJpeg(from, 12000, 9000, false));
        const QString to = path("out.jpg");
        // 750 x 563 is 12000 x 9000 at a sixteenth, rounded up: 9000 / 16 is 562.5.
        QCOMPARE(imaging::convertEx(from, to, 750, 563, false, 70), QString());
        QCOMPARE(QImageReader(to).size(), QSize(750, 563));
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is in kilobytes on Linux, hence / 1024 for MB. The figure is only logged,
        // never checked.
        qInfo("12000 x 9000 JPEG converted; peak resident memory of the test process: %ld MB", usage.ru_maxrss / 1024);
    }

    void refusesHeadersNeedingGigabytes_data()
    {
        // The progressive row is refused even for a 100-pixel-wide output. The baseline row is
        // refused when asked for 60000 wide, close to its claimed size.
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("width");
        QTest::newRow("progressive claiming 65000 x 65000")
            << withClaimedSize(jpegBytes(noise(64, 64), 90, true), 65000, 65000) << 100;
        QTest::newRow("baseline claiming 65000 x 65000, asked for its full size")
            << withClaimedSize(jpegBytes(noise(64, 64)), 65000, 65000) << 60000;
    }
    void refusesHeadersNeedingGigabytes()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, width);
        const QString from = m_dir.write("forged.jpg", source);
        const QString error = imaging::convertEx(from, path("out.jpg"), width, 100, false, 70);
        // The refusal must give the claimed size and a figure in MB of memory.
        QVERIFY2(error.contains("forged.jpg") && error.contains("65000 x 65000") && error.contains("MB of memory"),
                 qPrintable(error));
        QCOMPARE(entries(), QStringList({"forged.jpg"}));
    }

    // Writing: a result is whole or not there at all. A size limit (ulimit
    // -f) fails the write with its own reason, also where the host left the
    // signal that would end the process at its default.
    void refusesWritesPastASizeLimit_data()
    {
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<bool>("signalIgnoredByHost");
        QTest::newRow("new file") << false << true;
        QTest::newRow("replacing an earlier result") << true << true;
        QTest::newRow("the size limit's signal at its default") << false << false;
    }
    void refusesWritesPastASizeLimit()
    {
        QFETCH(bool, replacing);
        QFETCH(bool, signalIgnoredByHost);
        const QString from = m_dir.write("in.jpg", jpegBytes(noise(600, 400)));
        const QByteArray earlier("an earlier result");
        if (replacing)
            m_dir.write("out.jpg", earlier);
        QString error;
        {
            // Room for a little over half the result.
            FileSizeLimit limit(40'000);
            // isActive is false when the limit could not be set, and then the rest of the slot
            // would prove nothing.
            QVERIFY(limit.isActive());
            if (!signalIgnoredByHost)
                std::signal(SIGXFSZ, SIG_DFL); // were it left so, the process would end here
            // Quality 95 makes the result larger than the 40,000-byte limit, as the last check of
            // the slot confirms.
            error = imaging::convertEx(from, path("out.jpg"), 300, 200, false, 95);
        }
        QVERIFY2(error.contains("out.jpg") && error.contains("too large for this file system or the size limit"),
                 qPrintable(error));
        // On failure the partial file is gone. When replacing, the earlier result is still there,
        // untouched.
        QCOMPARE(entries(), replacing ? QStringList({"in.jpg", "out.jpg"}) : QStringList({"in.jpg"}));
        if (replacing)
            QCOMPARE(readFile(path("out.jpg")), earlier);
        // The same conversion with room enough writes the whole picture.
        QCOMPARE(imaging::convertEx(from, path("out.jpg"), 300, 200, false, 95), QString());
        QVERIFY(QFileInfo(path("out.jpg")).size() > 40'000);
        QVERIFY(!QImage(path("out.jpg")).isNull());
    }

    // The result goes to the entry named, whatever stands there: a link
    // planted at the name is replaced, never followed into another folder.
    void writesOnlyAtTheDestinationName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("linkTarget"); // empty: no link at the name
        // 251 "n" characters plus ".jpg" make 255 bytes, the name limit of common Linux file
        // systems; the result must still be written under such a name.
        QTest::newRow("link to a file in another folder") << "photo_Resized.jpg" << "victim/important.txt";
        QTest::newRow("dangling link") << "photo_Resized.jpg" << "victim/missing.txt";
        QTest::newRow("link to a folder") << "photo_Resized.jpg" << "victim";
        QTest::newRow("a name of 255 bytes") << QString(251, QChar('n')) + ".jpg" << QString();
        QTest::newRow("a name of 255 bytes over a link")
            << QString(251, QChar('n')) + ".jpg" << "victim/important.txt";
    }
    void writesOnlyAtTheDestinationName()
    {
        QFETCH(QString, name);
        QFETCH(QString, linkTarget);
        const QString from = m_dir.write("in.jpg", jpegBytes(noise(120, 90)));
        QVERIFY(QDir(m_dir.path()).mkdir("victim"));
        const QByteArray important("the contents another user keeps here");
        m_dir.write("victim/important.txt", important);
        // The link is made at the destination name before the conversion, pointing into the victim
        // folder.
        if (!linkTarget.isEmpty())
            QVERIFY(QFile::link(path(linkTarget), path(name)));

        QCOMPARE(imaging::convertEx(from, path(name), 60, 45, false, 70), QString());
        const QFileInfo written(path(name));
        // The name now holds a regular file, not the planted link.
        QVERIFY(!written.isSymLink());
        QCOMPARE(QImageReader(path(name)).size(), QSize(60, 45));
        // The link's target and its folder are untouched: nothing was written through the link and
        // nothing was added there.
        QCOMPARE(readFile(path("victim/important.txt")), important);
        QCOMPARE(QDir(path("victim")).entryList(QDir::Files | QDir::Hidden), QStringList({"important.txt"}));
        QCOMPARE(entries(), QStringList({"in.jpg", name}));
    }

    void saysWhenANameIsTooLong_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        // 252 "n" characters and ".jpg" make 256 bytes, one past the name limit. 1100 copies of
        // "sub/" make 4400 bytes, past the 4096-byte path limit.
        QTest::newRow("destination name of 256 bytes") << "in.jpg" << QString(252, QChar('n')) + ".jpg";
        QTest::newRow("destination path over 4096 bytes") << "in.jpg" << QString("sub/").repeated(1100) + "out.jpg";
        QTest::newRow("source path over 4096 bytes") << QString("sub/").repeated(1100) + "in.jpg" << "out.jpg";
    }
    // The sub folders are never made, yet the refusal must speak of the length and not of a
    // missing folder.
    void saysWhenANameIsTooLong()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        m_dir.write("in.jpg", jpegBytes(noise(50, 50)));
        const QString error = imaging::convertEx(path(source), path(destination), 10, 10, false, 70);
        QVERIFY2(error.contains("too long for the file system"), qPrintable(error));
        QCOMPARE(entries(), QStringList({"in.jpg"}));
    }

    // The source is opened once: the checks and the decoder read that one
    // descriptor, so nothing can be swapped in between (a FIFO would hang
    // a second opening).
    void opensTheSourceOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("source");
        QByteArray bmp;
        {
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            noise(60, 40).save(&buffer, "BMP");
        }
        QTest::newRow("jpeg") << "in.jpg" << withExifOrientation(jpegBytes(quarters(64, 48)), 6);
        QTest::newRow("progressive jpeg") << "in.jpg" << jpegBytes(noise(64, 48), 90, true);
        QTest::newRow("gif") << "in.gif" << gif(50, 40, {QList<int>(2000, 1)}, {Qt::red, Qt::blue});
        QTest::newRow("bmp") << "in.bmp" << bmp;
        // A refused GIF counts too: even a refusal must come from a single opening.
        QTest::newRow("refused gif") << "in.gif" << gifHeaderOnly(300, 200);
    }
    void opensTheSourceOnce()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, source);
        const QString from = m_dir.write(name, source);
        // IN_NONBLOCK lets the read loop end once the queue is empty instead of waiting for more
        // events.
        const int watcher = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        QVERIFY(watcher >= 0);
        // Only opens of the source file itself are watched.
        QVERIFY(inotify_add_watch(watcher, QFile::encodeName(from).constData(), IN_OPEN) >= 0);
        // The result is not checked here: the refused row matters as much as the others.
        imaging::convertEx(from, path("out.jpg"), 30, 20, false, 70);
        int opens = 0;
        alignas(inotify_event) char events[4096];
        // read returns -1 with EAGAIN once no events remain, which ends the loop. Each event is
        // one IN_OPEN.
        for (ssize_t got; (got = ::read(watcher, events, sizeof events)) > 0;)
            opens += int(got / sizeof(inotify_event)); // the events carry no names: a file is watched
        ::close(watcher);
        QCOMPARE(opens, 1);
    }

    // A file of 2 GB whose first bytes are a tiny picture: converted, if
    // the picture is whole, or refused, after reading little of the file
    // (at most the header's bound, 32 MB, for a JPEG whose header never ends)
    // and so with little memory.
    void readsLittleOfAHugeFile_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<bool>("whole");
        const QByteArray jpeg = jpegBytes(noise(16, 16));
        // Stops 20 bytes into the scan, so the decoder meets zeros as scan data.
        QTest::newRow("jpeg: header and a scan's start, then zeros")
            << jpeg.left(jpeg.indexOf("\xff\xda") + 20) << false;
        // Stops right at the start-of-scan marker, so zeros stand where the next marker belongs.
        QTest::newRow("jpeg: header, then zeros") << jpeg.left(jpeg.indexOf("\xff\xda")) << false;
        const QByteArray tiny = gif(16, 16, {QList<int>(256, 1)}, {Qt::red, Qt::blue});
        // The 13 bytes of signature and logical screen descriptor, plus six more, enough for a
        // two-colour palette.
        QTest::newRow("gif: header, then zeros") << tiny.left(13 + 6) << false;
        // Only the final byte, the GIF trailer, is dropped, so the frame is whole and the zeros
        // come after it.
        QTest::newRow("gif: header and frame, then zeros") << tiny.left(tiny.size() - 1) << true;
        // The frame's data blocks go on past its pixels.
        QByteArray endless = tiny.left(tiny.size() - 2);
        for (int i = 0; i < 1024; ++i)
            endless += char(0xff) + QByteArray(255, '\x55');
        QTest::newRow("gif: data blocks past the frame's pixels") << endless << false;
    }
    void readsLittleOfAHugeFile()
    {
        QFETCH(QByteArray, start);
        QFETCH(bool, whole);
        const QString from = m_dir.write("huge.jpg", start);
        QVERIFY(QFile::resize(from, qint64(2) << 30)); // sparse: the rest reads as zeros
        const qint64 readBefore = bytesReadByThisProcess();
        // Reset just before the call, so the logged peak covers the conversion and not earlier
        // slots.
        resetPeakMemory();
        const QString error = imaging::convertEx(from, path("out.jpg"), 10, 10, false, 70);
        const qint64 read = bytesReadByThisProcess() - readBefore;
        qInfo("%s after reading %lld KB; peak resident memory of the test process: %lld MB",
              error.isEmpty() ? "converted" : "refused", read >> 10, peakMemoryKB() >> 10);
        if (whole)
            QCOMPARE(error, QString());
        else
            QVERIFY2(error.contains("huge.jpg"), qPrintable(error));
        // 33 MB is the 32 MB header bound plus a margin.
        QVERIFY2(read <= (qint64(33) << 20), qPrintable(QString::number(read)));
        QCOMPARE(entries(), whole ? QStringList({"huge.jpg", "out.jpg"}) : QStringList({"huge.jpg"}));
    }

    // The batch measures a JPEG with the reader the component decodes with:
    // an orientation entry with two values is read the same way by both, so
    // the size asked for is the upright picture's proportion.
    void measuresAndConvertsAMalformedOrientationAlike()
    {
        QByteArray jpeg = jpegBytes(quarters(80, 40));
        QByteArray exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01", 16);
        exif += QByteArray("\x01\x12\0\x03\0\0\0\x02\0\x06\0\x06", 12); // orientation, SHORT, count 2
        exif += QByteArray(4, '\0');
        const QString from = m_dir.write("turned.jpg", jpeg.left(2) + app1Segment(exif) + jpeg.mid(2));
        // LoadPicture is the batch's measuring reader. Its extent comes in HIMETRIC units and is
        // turned into pixels here.
        const picture::Extent extent = picture::LoadPicture(from);
        QVERIFY2(extent.ok, qPrintable(extent.error));
        const QSize measured(picture::himetricToPixels(extent.widthHimetric),
                             picture::himetricToPixels(extent.heightHimetric));
        // 40 x 80 is the stored 80 x 40 turned by a quarter, so the entry with two values is read
        // as orientation 6.
        QCOMPARE(measured, QSize(40, 80));
        QCOMPARE(imaging::convertEx(from, path("out.jpg"), 20, 40, false, 70), QString());
        const QImage out(path("out.jpg"));
        QCOMPARE(out.size(), QSize(20, 40));
        // Turned right: the stored bottom left (blue) is the top left now.
        QVERIFY2(near(out.pixelColor(3, 3), quarterColour(2)), qPrintable(out.pixelColor(3, 3).name()));
    }

    // Opened only if it is a regular file: reading a FIFO waits for a writer
    // for ever, and a device never ends.
    void refusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("FIFO") << "pipe.jpg";
        QTest::newRow("link to a FIFO") << "pipelink.jpg";
        QTest::newRow("link to a device") << "zero.jpg";
    }
    void refusesWhatIsNotARegularFile()
    {
        QFETCH(QString, name);
        // All three entries are made in every row, and each row names one of them as the source.
        QCOMPARE(mkfifo(QFile::encodeName(path("pipe.jpg")).constData(), 0644), 0);
        QVERIFY(QFile::link(path("pipe.jpg"), path("pipelink.jpg")));
        // /dev/zero never ends when read. Only the link to it is in the folder.
        QVERIFY(QFile::link("/dev/zero", path("zero.jpg")));
        const QString error = imaging::convertEx(path(name), path("out.jpg"), 10, 10, false, 70);
        QVERIFY2(error.contains(name) && error.contains("not a regular file"), qPrintable(error));
        // No output appears after the refusal.
        QVERIFY(!QFileInfo::exists(path("out.jpg")));
    }

    void namesWhyAFileCannotBeOpened()
    {
        const QString from = m_dir.write("secret.jpg", jpegBytes(noise(50, 50)));
        // Only the owner may write, and nobody may read.
        QVERIFY(QFile::setPermissions(from, QFileDevice::WriteOwner));
        QString error;
        // As root the permissions are not checked; a thread whose file
        // system identity is another user's meets them as a user would.
        std::thread asUser([&] {
            const bool root = geteuid() == 0;
            // setfsuid changes only this thread's file-system identity, so other threads keep
            // theirs. The id is an unprivileged one.
            if (root)
                setfsuid(65534);
            error = imaging::convertEx(from, path("out.jpg"), 10, 10, false, 70);
            if (root)
                setfsuid(0);
        });
        asUser.join();
        // The refusal carries the system's own text for the failed open.
        QVERIFY2(error.contains("secret.jpg") && error.contains("cannot be opened: Permission denied"),
                 qPrintable(error));
        QVERIFY(!QFileInfo::exists(path("out.jpg")));
    }

    // One component instance is called from several threads at once: each
    // result is the same, byte for byte, as when the pictures come one at a
    // time.
    void convertsOnSeveralThreadsAlike()
    {
        QByteArray bmp;
        {
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            noise(300, 200).save(&buffer, "BMP");
        }
        const QByteArray baseline = jpegBytes(noise(900, 600));
        // Seven sources of different kinds. The last is cut in half, so a refusal is compared as
        // well as written bytes.
        const QList<QByteArray> sources{
            baseline,
            jpegBytes(noise(900, 600), 90, true),
            withCameraExif(jpegBytes(quarters(600, 400)), {"Camtek", "P7", "2025:07:14 18:03:27", 6, 600, 400, true}),
            cmykJpeg(200, 100, 10, 20, 30, 40, true),
            gif(120, 90, {QList<int>(120 * 90, 1)}, {Qt::red, Qt::blue}),
            bmp,
            baseline.left(baseline.size() / 2), // refused alike
        };
        QStringList inputs;
        for (int i = 0; i < sources.size(); ++i)
            inputs << m_dir.write(QStringLiteral("in%1.bin").arg(i), sources[i]);
        // Each outcome is recorded in a fixed order: base64 of the written bytes, or for a refusal
        // the text after its first colon.
        auto convertAll = [&](const QString &prefix, QStringList *outcomes) {
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < inputs.size(); ++i) {
                    const QString to = path(QStringLiteral("%1-%2-%3.jpg").arg(prefix).arg(i).arg(round));
                    const QString error = imaging::convertEx(inputs[i], to, 150, 100, false, 70);
                    outcomes->append(error.isEmpty() ? QString::fromLatin1(readFile(to).toBase64())
                                                     : error.section(':', 1));
                }
            }
        };
        QStringList alone;
        convertAll("alone", &alone);
        // Four threads each run all three rounds over every source, at the same time and through
        // the same component.
        QStringList together[4];
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(convertAll, QStringLiteral("thread%1").arg(t), &together[t]);
        for (std::thread &thread : threads)
            thread.join();
        // Each thread's list must equal the one-at-a-time list entry by entry, in order.
        for (const QStringList &outcomes : together)
            QVERIFY(outcomes == alone);
        // Logging still works afterwards (overlapping warning traps once made it loop for ever).
        qWarning("after the threads");
    }

    // Only a picture or a link at the output name is replaced; anything else
    // there is refused and left exactly as it was. CheckEx answers the same.
    void replacesOnlyFilesAndLinks_data()
    {
        QTest::addColumn<QString>("standing");   // what is put at the output name
        QTest::addColumn<QString>("refusal");    // part of the refusal; empty: converted
        QTest::addColumn<QString>("left");       // what stands at the name afterwards
        QTest::newRow("nothing") << "nothing" << "" << "picture";
        QTest::newRow("regular file") << "file" << "" << "picture";
        QTest::newRow("link to a file") << "link to file" << "" << "picture";
        QTest::newRow("link to a folder") << "link to folder" << "" << "picture";
        QTest::newRow("dangling link") << "dangling link" << "" << "picture";
        QTest::newRow("link to a FIFO") << "link to pipe" << "" << "picture";
        QTest::newRow("FIFO") << "pipe" << "it is a named pipe, not a file" << "pipe";
        QTest::newRow("device") << "device" << "it is a device, not a file" << "device";
        QTest::newRow("socket") << "socket" << "it is a socket, not a file" << "socket";
        QTest::newRow("folder") << "folder" << "it is a folder" << "folder";
        QTest::newRow("folder with a file in it") << "full folder" << "it is a folder" << "folder";
    }
    void replacesOnlyFilesAndLinks()
    {
        QFETCH(QString, standing);
        QFETCH(QString, refusal);
        QFETCH(QString, left);
        const QString from = m_dir.write("in.jpg", jpegBytes(noise(120, 90)));
        QVERIFY(QDir(m_dir.path()).mkdir("elsewhere"));
        const QByteArray kept("another file's contents");
        m_dir.write("elsewhere/kept.txt", kept);
        QVERIFY(mkfifo(QFile::encodeName(path("elsewhere/pipe")).constData(), 0644) == 0);
        const QString to = path("out.jpg");
        const QByteArray native = QFile::encodeName(to);
        // Builds the row's entry at the output name. Making a device needs root; without it the
        // slot is skipped rather than failed.
        if (standing == "file")
            m_dir.write("out.jpg", "an earlier result");
        else if (standing == "link to file")
            QVERIFY(QFile::link(path("elsewhere/kept.txt"), to));
        else if (standing == "link to folder")
            QVERIFY(QFile::link(path("elsewhere"), to));
        else if (standing == "dangling link")
            QVERIFY(QFile::link(path("elsewhere/missing"), to));
        else if (standing == "link to pipe")
            QVERIFY(QFile::link(path("elsewhere/pipe"), to));
        else if (standing == "pipe")
            QCOMPARE(mkfifo(native.constData(), 0644), 0);
        else if (standing == "device" && ::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("this test may not make a device (it needs root)");
        else if (standing == "socket")
            QVERIFY(bindSocket(to));
        else if (standing == "folder")
            QVERIFY(QDir().mkdir(to));
        else if (standing == "full folder") {
            QVERIFY(QDir().mkdir(to));
            m_dir.write("out.jpg/inside.txt", kept);
        }

        // checkEx runs first, on the same entry, so its answer is taken before convertEx has
        // changed anything.
        const QString checked = imaging::checkEx(from, to, 60, 45, false, 70);
        const QString error = imaging::convertEx(from, to, 60, 45, false, 70);
        QCOMPARE(checked, error);
        if (refusal.isEmpty()) {
            QCOMPARE(error, QString());
        } else {
            QVERIFY2(error.contains("out.jpg") && error.contains(refusal), qPrintable(error));
        }
        // entryKind uses lstat, so a link left at the name would read as "link" and fail the rows
        // that expect "picture".
        QCOMPARE(entryKind(to), left);
        if (left == "picture")
            QCOMPARE(QImageReader(to).size(), QSize(60, 45));
        // Nothing followed a link, nothing was left behind.
        QCOMPARE(readFile(path("elsewhere/kept.txt")), kept);
        QCOMPARE(entryKind(path("elsewhere/pipe")), QStringLiteral("pipe"));
        // The elsewhere folder keeps exactly its two entries: no temporary file went there through
        // a link.
        QCOMPARE(QDir(path("elsewhere")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList({"kept.txt", "pipe"}));
        // Only these three entries are at the top: the conversion left no temporary file beside
        // the result.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList({"elsewhere", "in.jpg", "out.jpg"}));
    }

    // The entry is looked at again right before the finished file takes its
    // name: one put there after the checks is not replaced either.
    void theWriteLooksAgainBeforeReplacing_data()
    {
        QTest::addColumn<bool>("pipe"); // else a folder
        QTest::newRow("FIFO") << true;
        QTest::newRow("folder") << false;
    }
    void theWriteLooksAgainBeforeReplacing()
    {
        QFETCH(bool, pipe);
        const QString to = path("late.jpg");
        if (pipe)
            QCOMPARE(mkfifo(QFile::encodeName(to).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkdir(to));
        // writeWholeFile is called directly with no check before it, so its own look at the entry
        // just before replacing is what refuses. 0644 is the mode asked for the new file.
        const QString error = imaging::writeWholeFile(to, "whole", 0644);
        QVERIFY2(error.contains(pipe ? "named pipe" : "folder"), qPrintable(error));
        // The pipe or folder still stands there, and nothing else was left in the folder.
        QCOMPARE(entryKind(to), pipe ? QStringLiteral("pipe") : QStringLiteral("folder"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList({"late.jpg"}));
    }

    // The result gets the source's permissions less the umask, as cp gives
    // them, whether it is new or replaces a file: a private picture gives a
    // private result.
    void keepsPrivatePicturesPrivate_data()
    {
        QTest::addColumn<int>("sourceMode");
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("replacing");
        // Every combination of three modes, two masks and new or replacing gives 12 rows; two rows
        // with execute and set-user-ID bits follow.
        for (const int mode : {0600, 0640, 0644}) {
            for (const int mask : {022, 077}) {
                for (const bool replacing : {false, true}) {
                    QTest::addRow("%03o, umask %03o, %s", mode, mask, replacing ? "replacing" : "new")
                        << mode << mask << replacing;
                }
            }
        }
        QTest::newRow("executable source") << 0755 << 022 << false;
        // 04755 with umask 0 is expected to give 0755: the & 0777 in the check drops the
        // set-user-ID bit.
        QTest::newRow("set-user-ID source") << 04755 << 0 << false;
    }
    void keepsPrivatePicturesPrivate()
    {
        QFETCH(int, sourceMode);
        QFETCH(int, umask);
        QFETCH(bool, replacing);
        const QString from = m_dir.write("in.jpg", jpegBytes(noise(80, 60)));
        QCOMPARE(::chmod(QFile::encodeName(from).constData(), mode_t(sourceMode)), 0);
        const QString to = path("out.jpg");
        if (replacing) {
            m_dir.write("out.jpg", "an earlier, public result");
            // The earlier result is made writable by all, so a result that kept its mode would
            // show up.
            QCOMPARE(::chmod(QFile::encodeName(to).constData(), 0666), 0);
        }
        {
            // The umask is set only around the conversion and restored before the checks.
            const Umask mask{mode_t(umask)};
            QCOMPARE(imaging::convertEx(from, to, 40, 30, false, 70), QString());
        }
        // Expected mode is source & 0777 & ~umask: 0644 with umask 077 gives 0600, and 0640 with
        // 022 stays 0640.
        QCOMPARE(permissionsOf(to), mode_t(sourceMode & 0777 & ~umask));
        QCOMPARE(QImageReader(to).size(), QSize(40, 30));
    }

    // A JPEG whose size could not be decoded within the memory one picture's
    // header may claim, even at the strongest reduction, is refused from its
    // header: at once and
    // without reading what follows (here 2 GB of zeros, which a decoder would
    // otherwise take for picture data).
    void refusesFromTheHeaderWhatTheBudgetCannotHold_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("claimed");
        QTest::newRow("baseline claiming 65500 x 65500")
            << headerAndScanStart(withClaimedSize(jpegBytes(noise(64, 64)), 65500, 65500)) << "65500 x 65500";
        QTest::newRow("progressive claiming 9000 x 9000")
            << headerAndScanStart(withClaimedSize(jpegBytes(noise(64, 64), 90, true), 9000, 9000))
            << "9000 x 9000";
    }
    void refusesFromTheHeaderWhatTheBudgetCannotHold()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, claimed);
        const QString from = m_dir.write("forged.jpg", header);
        QVERIFY(QFile::resize(from, qint64(2) << 30)); // sparse: reads as zeros
        const qint64 readBefore = bytesReadByThisProcess();
        QElapsedTimer clock;
        clock.start();
        // The output is 100 x 100, so the refusal comes from what decoding the claimed size would
        // take.
        const QString error = imaging::convertEx(from, path("out.jpg"), 100, 100, false, 70);
        const qint64 elapsed = clock.elapsed();
        const qint64 read = bytesReadByThisProcess() - readBefore;
        // >> 20 turns kMaxClaimedDecodeBytes into the MB figure the refusal must name.
        QVERIFY2(error.contains("forged.jpg") && error.contains(claimed) && error.contains("at least")
                     && error.contains(QStringLiteral("more than the %1 MB allowed").arg(imaging::kMaxClaimedDecodeBytes >> 20)),
                 qPrintable(error));
        // Under a second and under 1 MB read: the 2 GB of zeros were never decoded.
        QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
        QVERIFY2(read < (qint64(1) << 20), qPrintable(QString::number(read)));
        // checkEx must answer with the very same sentence.
        QCOMPARE(imaging::checkEx(from, path("out.jpg"), 100, 100, false, 70), error);
        QCOMPARE(entries(), QStringList({"forged.jpg"}));
    }

    // CheckEx answers what ConvertEx answers, to the letter, for everything
    // that is refused before the pixels are decoded; it reads no further than
    // the header and writes nothing. Past the header it has nothing to say.
    void checkExAnswersAsConvertExWould_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("converted"); // else refused
        QTest::newRow("a good picture") << "good.jpg" << "out.jpg" << 40 << 30 << 70 << true;
        QTest::newRow("zero height") << "good.jpg" << "out.jpg" << 500 << 0 << 70 << false;
        QTest::newRow("too wide") << "good.jpg" << "out.jpg" << 65501 << 1 << 70 << false;
        QTest::newRow("too many megapixels") << "good.jpg" << "out.jpg" << 20000 << 20000 << 70 << false;
        QTest::newRow("quality past 100") << "good.jpg" << "out.jpg" << 40 << 30 << 101 << false;
        QTest::newRow("no destination") << "good.jpg" << "" << 40 << 30 << 70 << false;
        QTest::newRow("the source itself") << "good.jpg" << "good.jpg" << 40 << 30 << 70 << false;
        QTest::newRow("the source through a link") << "good.jpg" << "link.jpg" << 40 << 30 << 70 << false;
        QTest::newRow("a FIFO at the name") << "good.jpg" << "pipe.jpg" << 40 << 30 << 70 << false;
        QTest::newRow("a folder at the name") << "good.jpg" << "folder" << 40 << 30 << 70 << false;
        QTest::newRow("a missing folder") << "good.jpg" << "missing/out.jpg" << 40 << 30 << 70 << false;
        // 300 "n" characters is past the 255-byte name limit.
        QTest::newRow("a name too long") << "good.jpg" << QString(300, QChar('n')) << 40 << 30 << 70 << false;
        QTest::newRow("a missing source") << "gone.jpg" << "out.jpg" << 40 << 30 << 70 << false;
        QTest::newRow("a FIFO as source") << "pipe.jpg" << "out.jpg" << 40 << 30 << 70 << false;
        QTest::newRow("not a picture") << "text.jpg" << "out.jpg" << 40 << 30 << 70 << false;
        QTest::newRow("an empty file") << "empty.jpg" << "out.jpg" << 40 << 30 << 70 << false;
        QTest::newRow("a JPEG cut in its header") << "cut.jpg" << "out.jpg" << 40 << 30 << 70 << false;
        // huge.jpg claims 65500 x 65500 and large.jpg 30000 x 30000. The latter is refused here
        // only because a 10000 x 10000 output is asked for.
        QTest::newRow("a JPEG too large for the budget") << "huge.jpg" << "out.jpg" << 40 << 30 << 70 << false;
        QTest::newRow("too large an output of a large JPEG") << "large.jpg" << "out.jpg" << 10000 << 10000 << 70
                                                             << false;
        QTest::newRow("a GIF too large for memory") << "huge.gif" << "out.jpg" << 40 << 30 << 70 << false;
        QTest::newRow("a BMP too large for memory") << "huge.bmp" << "out.jpg" << 40 << 30 << 70 << false;
        QTest::newRow("a good GIF") << "good.gif" << "out.jpg" << 40 << 30 << 70 << true;
        QTest::newRow("a good BMP") << "good.bmp" << "out.jpg" << 40 << 30 << 70 << true;
    }
    void checkExAnswersAsConvertExWould()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, quality);
        QFETCH(bool, converted);
        const QByteArray jpeg = jpegBytes(noise(80, 60));
        m_dir.write("good.jpg", jpeg);
        QVERIFY(QFile::link(path("good.jpg"), path("link.jpg")));
        QCOMPARE(mkfifo(QFile::encodeName(path("pipe.jpg")).constData(), 0644), 0);
        QVERIFY(QDir(m_dir.path()).mkdir("folder"));
        m_dir.write("text.jpg", "not a picture at all");
        m_dir.write("empty.jpg", "");
        // cut.jpg stops before the frame header marker, so no size can be read from it.
        m_dir.write("cut.jpg", jpeg.left(jpeg.indexOf("\xff\xc0")));
        m_dir.write("huge.jpg", headerAndScanStart(withClaimedSize(jpeg, 65500, 65500)));
        m_dir.write("large.jpg", headerAndScanStart(withClaimedSize(jpeg, 30000, 30000)));
        m_dir.write("huge.gif", gifHeaderOnly(65000, 65000));
        m_dir.write("huge.bmp", bmpHeaderOnly(60000, 60000));
        m_dir.write("good.gif", gif(60, 40, {QList<int>(60 * 40, 1)}, {Qt::red, Qt::blue}));
        QByteArray bmpBytes;
        {
            QBuffer buffer(&bmpBytes);
            buffer.open(QIODevice::WriteOnly);
            noise(60, 40).save(&buffer, "BMP");
        }
        m_dir.write("good.bmp", bmpBytes);
        // Taken before checkEx, so the next compare shows checkEx made nothing, temporary files
        // included.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

        const QString from = path(source);
        // A row with no destination passes an empty string, not the folder's path.
        const QString to = destination.isEmpty() ? QString() : path(destination);
        const QString checked = imaging::checkEx(from, to, width, height, false, qint16(quality));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
        const QString error = imaging::convertEx(from, to, width, height, false, qint16(quality));
        // Both answers must be equal to the letter, success included.
        QCOMPARE(checked, error);
        QCOMPARE(error.isEmpty(), converted);
    }

    // A folder this process may not write to is refused before decoding,
    // by both, with the same sentence.
    void refusesAFolderThatCannotBeWrittenTo()
    {
        const QString from = m_dir.write("in.jpg", jpegBytes(noise(50, 50)));
        QVERIFY(QDir(m_dir.path()).mkdir("locked"));
        // The test folder is opened to others for reading and search, so the thread's changed
        // identity can reach the locked folder.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFileDevice::ReadOther
                                                        | QFileDevice::ExeOther));
        // 0755 lets others read and enter locked but not write in it.
        QCOMPARE(::chmod(QFile::encodeName(path("locked")).constData(), 0755), 0);
        // The source is readable by all, so the refusal can only come from the destination folder.
        QCOMPARE(::chmod(QFile::encodeName(from).constData(), 0444), 0);
        QString checked, error;
        // As root the permissions are not checked; a thread whose file
        // system identity is another user's meets them as a user would.
        std::thread asUser([&] {
            const bool root = geteuid() == 0;
            if (root)
                setfsuid(65534);
            checked = imaging::checkEx(from, path("locked/out.jpg"), 10, 10, false, 70);
            error = imaging::convertEx(from, path("locked/out.jpg"), 10, 10, false, 70);
            if (root)
                setfsuid(0);
        });
        asUser.join();
        QVERIFY2(error.contains("locked/out.jpg") && error.contains("cannot be written to (Permission denied)"),
                 qPrintable(error));
        QCOMPARE(checked, error);
        // Neither call left anything in locked.
        QVERIFY(QDir(path("locked")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    // Past the header CheckEx says nothing: a file damaged in its picture
    // data passes the check and is refused by the conversion.
    void checkExLooksNoFurtherThanTheHeader()
    {
        const QByteArray jpeg = jpegBytes(noise(300, 200));
        // Half a JPEG: the header is whole and the scan is cut.
        const QString from = m_dir.write("damaged.jpg", jpeg.left(jpeg.size() / 2));
        QCOMPARE(imaging::checkEx(from, path("out.jpg"), 30, 20, false, 70), QString());
        QVERIFY(!imaging::convertEx(from, path("out.jpg"), 30, 20, false, 70).isEmpty());
        QCOMPARE(entries(), QStringList({"damaged.jpg"}));
    }

    void refusesSizesOutOfRange_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("zero height") << 500 << 0;
        QTest::newRow("zero width") << 0 << 10;
        QTest::newRow("negative") << -1 << 5;
        // These rows sit just past the side limit. 65500 x 65500 passes each side and is refused
        // for its total number of pixels.
        QTest::newRow("too wide") << 65501 << 1;
        QTest::newRow("too high") << 1 << 65501;
        QTest::newRow("too many pixels") << 65500 << 65500;
    }
    void refusesSizesOutOfRange()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const QString from = m_dir.write("in.jpg", jpegBytes(noise(50, 50)));
        const QString error = imaging::convertEx(from, path("out.jpg"), width, height, false, 70);
        // The refusal names the file and repeats the asked width, even in the rows where the
        // height is what is wrong.
        QVERIFY2(error.contains("in.jpg") && error.contains(QString::number(width)), qPrintable(error));
        QCOMPARE(entries(), QStringList({"in.jpg"}));
    }

    void refusesAMissingSourceOrFolder()
    {
        const QString from = m_dir.write("in.jpg", jpegBytes(noise(50, 50)));
        QString error = imaging::convertEx(path("gone.jpg"), path("out.jpg"), 10, 10, false, 70);
        QVERIFY2(error.contains("gone.jpg") && error.contains("does not exist"), qPrintable(error));
        // A missing folder is named in the refusal and is not created.
        error = imaging::convertEx(from, path("klein/out.jpg"), 10, 10, false, 70);
        QVERIFY2(error.contains("klein") && error.contains("does not exist"), qPrintable(error));
        // The destination is the fixture folder itself, and the refusal must say it is a folder.
        error = imaging::convertEx(from, m_dir.path(), 10, 10, false, 70);
        QVERIFY2(error.contains("folder"), qPrintable(error));
        QCOMPARE(entries(), QStringList({"in.jpg"}));
        QVERIFY(!QFileInfo::exists(path("klein")));
    }

    void replacesAnExistingDestinationOnlyOnSuccess()
    {
        const QByteArray earlier("an earlier result");
        const QString to = m_dir.write("out.jpg", earlier);
        const QByteArray broken = jpegBytes(noise(300, 200));
        const QString bad = m_dir.write("bad.jpg", broken.left(broken.size() / 2));
        // A failed conversion over an existing result leaves its bytes unchanged and adds no file.
        QVERIFY(!imaging::convertEx(bad, to, 30, 20, false, 70).isEmpty());
        QCOMPARE(readFile(to), earlier);
        QCOMPARE(entries(), QStringList({"bad.jpg", "out.jpg"}));

        const QString good = m_dir.write("good.jpg", broken);
        // The same target is replaced only by a conversion that succeeds.
        QCOMPARE(imaging::convertEx(good, to, 30, 20, false, 70), QString());
        QCOMPARE(QImageReader(to).size(), QSize(30, 20));
        QCOMPARE(entries(), QStringList({"bad.jpg", "good.jpg", "out.jpg"}));
    }

    // Damaged files of every kind: each call either writes a complete picture
    // of the asked size or refuses with a sentence and leaves nothing behind.
    void mutatedFilesAreConvertedWholeOrRefused()
    {
        QByteArray bmp;
        {
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            noise(60, 40).save(&buffer, "BMP");
        }
        const QList<QByteArray> seeds{jpegBytes(noise(120, 90)), jpegBytes(noise(120, 90), 90, true),
                                      withExifOrientation(jpegBytes(quarters(64, 48)), 6),
                                      cmykJpeg(40, 30, 10, 20, 30, 40, true),
                                      gif(50, 40, {QList<int>(2000, 1), QList<int>(2000, 0)}, {Qt::red, Qt::blue}, 0),
                                      bmp};
        // A fixed seed makes the 400 rounds the same in every run, so a failure can be replayed.
        QRandomGenerator random(7);
        const QString from = path("in.jpg");
        const QString to = path("out.jpg");
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes = seeds[random.bounded(int(seeds.size()))];
            // One to six changes per round: overwrite a byte, flip one bit, or cut the file there.
            // The loop stops once the bytes are empty.
            for (int change = 1 + random.bounded(6); change > 0 && !bytes.isEmpty(); --change) {
                const int at = random.bounded(int(bytes.size()));
                switch (random.bounded(3)) {
                case 0: bytes[at] = char(random.bounded(256)); break;
                case 1: bytes[at] = char(bytes[at] ^ (1 << random.bounded(8))); break;
                // A cut also shortens the range that later changes pick from.
                default: bytes.truncate(at); break;
                }
            }
            QVERIFY(writeFile(from, bytes));
            // Each side from 1 to 200, because bounded(200) gives 0 to 199.
            const QSize size(1 + random.bounded(200), 1 + random.bounded(200));
            const QString error = imaging::convertEx(from, to, size.width(), size.height(), false, 70);
            if (error.isEmpty()) {
                QCOMPARE(QImageReader(to).size(), size);
                // Removed, so the entry check and the next round start from a folder holding only
                // the source.
                QVERIFY(QFile::remove(to));
            } else {
                QVERIFY2(error.contains("in.jpg"), qPrintable(error));
            }
            QCOMPARE(entries(), QStringList({"in.jpg"}));
        }
    }

    void writesAtTheGivenQuality()
    {
        // A noise source saved at quality 100 has much detail, so the output quality shows
        // strongly in the file size.
        const QString from = m_dir.write("in.jpg", jpegBytes(noise(400, 400), 100));
        QCOMPARE(imaging::convertEx(from, path("low.jpg"), 200, 200, false, 10), QString());
        QCOMPARE(imaging::convertEx(from, path("high.jpg"), 200, 200, false, 95), QString());
        // Quality 10 must give less than a third of the bytes of quality 95.
        QVERIFY(QFileInfo(path("low.jpg")).size() * 3 < QFileInfo(path("high.jpg")).size());
        // 101 and -1 both lie outside the quality range and are refused before any file is
        // written.
        QVERIFY(!imaging::convertEx(from, path("x.jpg"), 200, 200, false, 101).isEmpty());
        QVERIFY(!imaging::convertEx(from, path("x.jpg"), 200, 200, false, -1).isEmpty());
        QVERIFY(!QFileInfo::exists(path("x.jpg")));
    }
};

// Runs every slot of TestConvertEx, data rows included, as the test program's main.
QTEST_MAIN(TestConvertEx)
#include "tst_convertex.moc"
