/*
 * Decodes the first page of a TIFF through libtiff, using the handle that picture::TiffFile opens
 * on the file. A TiffSession reads the layout tags and picks one of three readers. 8-bit CMYK ink
 * is converted to sRGB, 16-bit RGB or grey keeps full precision, and everything else goes through
 * libtiff's RGBA conversion. The two custom readers get their rows from readRows, strip by strip
 * or tile by tile. A reader that fails leaves its reason in m_refusal. decode checks the size,
 * holds memory and runs the reader. It then turns the result upright and attaches the colour
 * profile and the XMP packet.
 */
#include "FormatDecoders.h"

#include "ColourTransform.h"
#include "ConversionMemory.h"
#include "FormatHeaders.h"
#include "Refusal.h"
#include "SourceFile.h"
#include "Upright.h"
#include "XmpMetadata.h"

#include <QtEndian>

#include <tiffio.h>

#include <cstring>
#include <functional>
#include <vector>

namespace imaging {

namespace {

// The tag values that choose the reading path. A field keeps its initialiser only where libtiff
// writes no value for it.
struct TiffLayout {
    uint16_t photometric = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t inkSet = INKSET_CMYK;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    bool associatedAlpha = false;
};

TiffLayout tiffLayoutOf(TIFF *tiff)
{
    TiffLayout layout;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &layout.inkSet);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    uint16_t extraCount = 0;
    uint16_t *extra = nullptr;
    // Only the first extra sample decides whether the alpha is premultiplied.
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra)
        layout.associatedAlpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    return layout;
}

// How the picture is read: print ink through lcms2, sixteen-bit colour or
// grey at full precision, everything else through libtiff's own conversion
// to eight-bit RGBA (palette, grey, YCbCr, one, two or four bits, planes).
enum class TiffPath { Ink, Deep, Rgba };

TiffPath tiffPathOf(const TiffLayout &layout)
{
    // Samples interleaved per pixel and stored as unsigned integers; planar or floating-point data
    // always falls to the Rgba path.
    const bool contiguous = layout.planar == PLANARCONFIG_CONTIG && layout.sampleFormat == SAMPLEFORMAT_UINT;
    // Any extra channels beyond four are dropped later, so CMYK plus alpha (five samples) still
    // takes this path. 16-bit CMYK goes to Rgba instead.
    if (contiguous && layout.photometric == PHOTOMETRIC_SEPARATED && layout.inkSet == INKSET_CMYK
        && layout.samples >= 4 && layout.bits == 8)
        return TiffPath::Ink;
    // 8-bit RGB and grey are not matched here; they go through libtiff's conversion.
    if (contiguous && layout.bits == 16
        && ((layout.photometric == PHOTOMETRIC_RGB && layout.samples >= 3)
            || (layout.photometric == PHOTOMETRIC_MINISBLACK && layout.samples >= 1)))
        return TiffPath::Deep;
    return TiffPath::Rgba;
}

class TiffSession {
public:
    // The session refers to the caller's path and file, so it must not outlive them.
    TiffSession(const QString &path, picture::SourceFile &file) : m_path(path), m_file(file), m_tiff(file) {}

    DecodedPicture decode(ConversionMemory &memory);

private:
    // Calls row(y, samples) for every stored row in order, strip by strip or
    // tile by tile; false (and m_refusal set) on damage.
    bool readRows(const std::function<void(int, const uchar *)> &row);
    // A read error recorded on the file comes before libtiff's last message, because it names the
    // real cause.
    QString libraryDamage() const
    {
        if (!m_file.error().isEmpty())
            return m_file.error();
        return QStringLiteral("the picture's data is damaged or cut off (%1)").arg(m_tiff.libraryMessage());
    }
    QImage decodeInk(const TiffLayout &layout, const QByteArray &profile);
    QImage decodeDeep(const TiffLayout &layout);
    QImage decodeRgba();

    const QString &m_path;
    picture::SourceFile &m_file;
    picture::TiffFile m_tiff;
    // This is set by a reader when it fails. decode reports it, or falls back to the memory
    // sentence when it stays empty.
    QString m_refusal;
};

bool TiffSession::readRows(const std::function<void(int, const uchar *)> &row)
{
    TIFF *tiff = m_tiff.handle();
    const int width = m_tiff.storedSize().width(), height = m_tiff.storedSize().height();
    // Bytes of one stored row with all its samples; readRows hands on rows of exactly this length.
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    if (rowBytes <= 0) {
        m_refusal = libraryDamage();
        return false;
    }
    if (TIFFIsTiled(tiff)) {
        uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t tileBytes = TIFFTileSize(tiff);
        const tmsize_t tileRowBytes = TIFFTileRowSize(tiff);
        // The band holds tileHeight full rows, so its size is bounded by the same allocation limit
        // as libtiff's own buffers.
        if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 || tileRowBytes <= 0
            || qint64(tileHeight) * rowBytes > picture::kMaxTiffAllocation) {
            m_refusal = QStringLiteral("its tiles are damaged");
            return false;
        }
        std::vector<uchar> tile(static_cast<size_t>(tileBytes));
        // Tiles are gathered side by side into a band of complete rows, so the callback sees whole
        // rows in rising order.
        std::vector<uchar> band(size_t(tileHeight) * size_t(rowBytes));
        // Only the Ink and Deep readers call readRows, and their samples are 8 or 16 bits, so this
        // division is exact: 16-bit RGB at width 100 gives 600 / 100 = 6.
        const qint64 pixelBytes = rowBytes / width;
        for (uint32_t top = 0; top < uint32_t(height); top += tileHeight) {
            for (uint32_t left = 0; left < uint32_t(width); left += tileWidth) {
                if (TIFFReadTile(tiff, tile.data(), left, top, 0, 0) < 0) {
                    m_refusal = libraryDamage();
                    return false;
                }
                // The last tile in a row of tiles may reach past the right edge. With width 1000
                // and 256-wide tiles, the tile at left 768 gives 232 columns.
                const qint64 columns = qMin<qint64>(tileWidth, width - left);
                // Tile rows below the picture's bottom are copied too, but the loop below never
                // hands them on.
                for (uint32_t y = 0; y < tileHeight; ++y) {
                    std::memcpy(band.data() + size_t(y) * size_t(rowBytes) + size_t(left * pixelBytes),
                                tile.data() + size_t(y) * size_t(tileRowBytes), size_t(columns * pixelBytes));
                }
            }
            for (uint32_t y = 0; y < tileHeight && top + y < uint32_t(height); ++y)
                row(int(top + y), band.data() + size_t(y) * size_t(rowBytes));
        }
        return true;
    }
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // A missing or oversized value, such as libtiff's whole-picture default, becomes the height,
    // and zero becomes one.
    rowsPerStrip = qBound<uint32_t>(1, rowsPerStrip, uint32_t(height));
    const tmsize_t stripBytes = TIFFStripSize(tiff);
    if (stripBytes <= 0) {
        m_refusal = libraryDamage();
        return false;
    }
    std::vector<uchar> strip(static_cast<size_t>(stripBytes));
    for (uint32_t top = 0, index = 0; top < uint32_t(height); top += rowsPerStrip, ++index) {
        // The last strip may be shorter. With height 100 and 16 rows a strip, strip 6 starts at 96
        // and holds 4 rows.
        const uint32_t rows = qMin<uint32_t>(rowsPerStrip, uint32_t(height) - top);
        // Only this strip's real rows are asked for; fewer bytes than that means damage or a
        // cut-off file.
        const tmsize_t got = TIFFReadEncodedStrip(tiff, index, strip.data(), tmsize_t(rows) * rowBytes);
        if (got < tmsize_t(rows) * rowBytes) {
            m_refusal = libraryDamage();
            return false;
        }
        for (uint32_t y = 0; y < rows; ++y)
            row(int(top + y), strip.data() + size_t(y) * size_t(rowBytes));
    }
    return true;
}

QImage TiffSession::decodeInk(const TiffLayout &layout, const QByteArray &profile)
{
    const int width = m_tiff.storedSize().width(), height = m_tiff.storedSize().height();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // TIFF stores ink as printed: 255 is full ink.
    const CmykToSrgb toSrgb(profile, false);
    // A scratch row for pictures with extra channels, filled anew for every row.
    std::vector<uchar> ink(size_t(width) * 4);
    const bool readOk = readRows([&](int y, const uchar *samples) {
        const uchar *four = samples;
        // The first four samples of each pixel are taken; with five samples, pixel x starts at
        // byte x * 5.
        if (layout.samples != 4) { // extra channels left out
            for (int x = 0; x < width; ++x)
                std::memcpy(ink.data() + size_t(x) * 4, samples + size_t(x) * layout.samples, 4);
            four = ink.data();
        }
        toSrgb.convertRow(four, reinterpret_cast<QRgb *>(image.scanLine(y)), width);
    });
    // On failure readRows has already set m_refusal.
    return readOk ? image : QImage();
}

QImage TiffSession::decodeDeep(const TiffLayout &layout)
{
    const int width = m_tiff.storedSize().width(), height = m_tiff.storedSize().height();
    const bool grey = layout.photometric == PHOTOMETRIC_MINISBLACK;
    const int colours = grey ? 1 : 3;
    // Any sample after the colours is read as alpha, as in grey with alpha (two samples) or RGBA
    // (four).
    const bool alpha = layout.samples > colours;
    QImage image(width, height,
                 !alpha ? QImage::Format_RGBX64
                 : layout.associatedAlpha ? QImage::Format_RGBA64_Premultiplied
                                          : QImage::Format_RGBA64);
    if (image.isNull())
        return image;
    const bool readOk = readRows([&](int y, const uchar *bytes) {
        const auto *samples = reinterpret_cast<const quint16 *>(bytes);
        auto *out = reinterpret_cast<QRgba64 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint16 *pixel = samples + size_t(x) * layout.samples;
            const quint16 red = pixel[0];
            const quint16 green = grey ? pixel[0] : pixel[1];
            const quint16 blue = grey ? pixel[0] : pixel[2];
            // Grey is copied into all three channels. Without alpha each pixel is opaque.
            out[x] = QRgba64::fromRgba64(red, green, blue, alpha ? pixel[colours] : 0xffff);
        }
    });
    return readOk ? image : QImage();
}

QImage TiffSession::decodeRgba()
{
    const int width = m_tiff.storedSize().width(), height = m_tiff.storedSize().height();
    // libtiff writes its reason for refusing into this buffer.
    char message[1024] = {};
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageBegin(&reader, m_tiff.handle(), 0, message)) {
        m_refusal = QStringLiteral("it is a kind of TIFF that cannot be read (%1)").arg(QString::fromUtf8(message));
        return QImage();
    }
    // Rows as stored: the turn is ours, the same for every path.
    reader.req_orientation = ORIENTATION_TOPLEFT;
    reader.orientation = ORIENTATION_TOPLEFT;
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    bool readOk = false;
    if (!image.isNull()) {
        // libtiff fills width x height packed 32-bit pixels in one run, which matches this QImage
        // because 32-bit rows carry no padding.
        readOk = TIFFRGBAImageGet(&reader, reinterpret_cast<uint32_t *>(image.bits()), uint32_t(width), uint32_t(height));
    }
    // The reader is released whether or not the image was allocated or read.
    TIFFRGBAImageEnd(&reader);
    // A null image leaves m_refusal empty, so decode reports too little memory.
    if (image.isNull())
        return image;
    if (!readOk) {
        m_refusal = libraryDamage();
        return QImage();
    }
    // libtiff packs red into the low byte of each 32-bit pixel.
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        // On big-endian machines each pixel is byte-swapped so that its bytes lie in memory as R,
        // G, B, A, as Format_RGBA8888 expects.
        for (int y = 0; y < height; ++y) {
            auto *pixel = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                pixel[x] = qbswap(pixel[x]);
        }
    }
    return image;
}

DecodedPicture TiffSession::decode(ConversionMemory &memory)
{
    if (!m_tiff.problem().isEmpty())
        return refusal(m_path, m_tiff.problem());
    TIFF *tiff = m_tiff.handle();
    const int width = m_tiff.storedSize().width(), height = m_tiff.storedSize().height();
    // Checked before any allocation, as the PNG decoder does.
    if (!fitsInMemory(width, height))
        return refusal(m_path, tooLargeForMemory(width, height));
    const TiffLayout layout = tiffLayoutOf(tiff);
    const TiffPath path = tiffPathOf(layout);
    // The refusal for an unreadable kind comes before memory is held, so a caller that only checks
    // still learns it.
    if (path == TiffPath::Rgba) {
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tiff, message))
            return refusal(m_path, QStringLiteral("it is a kind of TIFF that cannot be read (%1)").arg(QString::fromUtf8(message)));
    }
    // The Deep path uses 8 bytes a pixel. Ink, as RGB32, and Rgba both use 4.
    const qint64 pictureBytes = qint64(width) * height * (path == TiffPath::Deep ? 8 : 4);
    // The picture, its copy on white and its upright copy, besides a strip.
    if (QString why; !memory.hold(3 * pictureBytes, QSize(width, height), &why))
        return why.isEmpty() ? DecodedPicture() : refusal(m_path, why);

    // Read before decoding because the Ink path converts with it.
    uint32_t profileSize = 0;
    void *profileData = nullptr;
    QByteArray profile;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profileData) && profileData)
        profile = QByteArray(static_cast<const char *>(profileData), qsizetype(profileSize));
    QImage image;
    switch (path) {
    case TiffPath::Ink: image = decodeInk(layout, profile); break;
    case TiffPath::Deep: image = decodeDeep(layout); break;
    case TiffPath::Rgba: image = decodeRgba(); break;
    }
    // When no reader gave a reason, the image failed to allocate.
    if (image.isNull()) {
        if (m_refusal.isEmpty())
            m_refusal = QStringLiteral("there is not enough memory to decode its %1 x %2 pixels").arg(width).arg(height);
        return refusal(m_path, m_refusal);
    }

    DecodedPicture picture;
    picture.image = upright(image, m_tiff.orientation());
    // The stored copy is released before any more allocation.
    image = QImage();
    if (picture.image.isNull())
        return refusal(m_path, QStringLiteral("there is not enough memory to turn it upright"));
    // Ink was turned into sRGB: its profile would no longer fit.
    picture.iccProfile = path == TiffPath::Ink ? srgbProfile() : profile;
    // The signature is put in front, as for PNG, so the packet has the layout a JPEG segment
    // carries.
    uint32_t xmpSize = 0;
    void *xmpData = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &xmpSize, &xmpData) && xmpData && xmpSize > 0)
        picture.xmp = QByteArray(kXmpSignature, sizeof kXmpSignature)
                      + QByteArray(static_cast<const char *>(xmpData), qsizetype(xmpSize));
    return picture;
}

} // namespace

DecodedPicture decodeTiff(const QString &path, picture::SourceFile &file, ConversionMemory &memory)
{
    // The session lives only for this call, so its references to path and file stay valid.
    TiffSession session(path, file);
    return session.decode(memory);
}

} // namespace imaging
