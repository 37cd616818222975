/*
 * Decodes the primary image of a HEIF file through libheif into a QImage with its EXIF, XMP and
 * colour profile. The steps run in a fixed order: open the file and check its stored size, hold
 * the memory the decode will take, decode to interleaved RGB or RGBA, check the result's size,
 * then build the image. Eight-bit pictures use libheif's buffer directly, with no copy. Deeper
 * ones are copied into sixteen-bit channels. The metadata helpers read from the image handle, and
 * each gives an empty array when nothing usable is found.
 */
#include "FormatDecoders.h"

#include "ColourTransform.h"
#include "ConversionMemory.h"
#include "FormatHeaders.h"
#include "Refusal.h"
#include "SourceFile.h"
#include "XmpMetadata.h"

#include <libheif/heif.h>

#include <memory>

namespace imaging {

namespace {

// The deleter lets the decoded image be released on every early return; ownership moves out only
// when the QImage takes it.
struct ImageRelease {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
using HeifImage = std::unique_ptr<heif_image, ImageRelease>;

// Asks for the count first, then the ids. A negative count gives an empty list rather than a
// negative size.
QList<heif_item_id> heifMetadataIds(const heif_image_handle *handle, const char *type)
{
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    QList<heif_item_id> ids(qMax(count, 0));
    if (count > 0)
        heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    return ids;
}

QByteArray heifMetadataBlock(const heif_image_handle *handle, heif_item_id id)
{
    // A size of zero means there is no block; both that and an oversized block give an empty
    // array, so callers only test for emptiness.
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    // A block larger than this is not a photograph's metadata.
    if (size == 0 || size > (size_t(16) << 20))
        return QByteArray();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // The buffer is left uninitialised because libheif fills all of it; if the read fails, nothing
    // partly filled is returned.
    if (heif_image_handle_get_metadata(handle, id, bytes.data()).code != heif_error_Ok)
        return QByteArray();
    return bytes;
}

// The EXIF block: HEIF stores it after four bytes that give the offset of
// its TIFF header.
QByteArray heifExif(const heif_image_handle *handle)
{
    for (const heif_item_id id : heifMetadataIds(handle, "Exif")) {
        const QByteArray block = heifMetadataBlock(handle, id);
        if (block.size() < 4)
            continue;
        // The four bytes are a big-endian offset. For example, 00 00 00 06 skips six more bytes,
        // so the TIFF header starts at byte 10 of the block.
        const quint32 offset = quint32(quint8(block[0])) << 24 | quint32(quint8(block[1])) << 16
                               | quint32(quint8(block[2])) << 8 | quint32(quint8(block[3]));
        // An offset that leaves nothing after it makes the block unusable; the next EXIF block is
        // tried instead.
        if (qint64(offset) + 4 >= block.size())
            continue;
        return picture::exifWithSignature(block.mid(4 + qsizetype(offset)));
    }
    return QByteArray();
}

QByteArray heifXmp(const heif_image_handle *handle)
{
    for (const heif_item_id id : heifMetadataIds(handle, "mime")) {
        // Only mime blocks typed as RDF/XML count. The first non-empty one is used, given the same
        // signature a JPEG's XMP segment carries.
        if (qstrcmp(heif_image_handle_get_metadata_content_type(handle, id), "application/rdf+xml") != 0)
            continue;
        const QByteArray block = heifMetadataBlock(handle, id);
        if (!block.isEmpty())
            return QByteArray(kXmpSignature, sizeof kXmpSignature) + block;
    }
    return QByteArray();
}

// The profile the file carries, or one made from its colour codes (nclx)
// where they are not sRGB's, so that a phone's wide colours stay right.
QByteArray heifProfile(const heif_image_handle *handle)
{
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        // The raw profile is held to the same 16 MB cap as the metadata blocks.
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size == 0 || size > (size_t(16) << 20))
            return QByteArray();
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, bytes.data()).code != heif_error_Ok)
            return QByteArray();
        return bytes;
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx *codes = nullptr;
        const bool read = heif_image_handle_get_nclx_color_profile(handle, &codes).code == heif_error_Ok;
        QByteArray profile;
        if (read && codes)
            profile = profileOfCodes(int(codes->color_primaries), int(codes->transfer_characteristics));
        // Given back even when reading failed: libheif may have made it all the same.
        heif_nclx_color_profile_free(codes);
        return profile;
    }
    default: return QByteArray();
    }
}

} // namespace

DecodedPicture decodeHeif(const QString &path, picture::SourceFile &file, ConversionMemory &memory)
{
    picture::HeifFile heif(file);
    if (!heif.problem().isEmpty())
        return refusal(path, heif.problem());
    const heif_image_handle *handle = heif.primary();
    const int width = heif.storedSize().width(), height = heif.storedSize().height();
    if (!fitsInMemory(width, height))
        return refusal(path, tooLargeForMemory(width, height));

    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle);
    // Deep means more than eight bits of luma, for example ten or twelve. Deep pictures are
    // decoded as sixteen-bit little-endian samples.
    const bool deep = bits > 8;
    const qint64 pixels = qint64(width) * height;
    // libheif holds the coded planes (full-resolution colour at worst) and
    // its interleaved RGB; ours is a copy only for more than eight bits, and
    // the upright copy is never needed (libheif turns).
    const qint64 sampleBytes = deep ? 2 : 1;
    // For example, a 1000 x 1000 eight-bit picture without alpha holds 3 MB of planes, 3 MB
    // interleaved, no copy of ours and 8 MB more: 14 MB. A deep one with alpha holds 32 MB.
    const qint64 planes = pixels * (alpha ? 4 : 3) * sampleBytes;
    const qint64 interleaved = pixels * (alpha ? 4 : 3) * sampleBytes;
    const qint64 ours = deep ? pixels * 8 : 0;
    // An empty reason from a failed hold returns an empty picture, not a refusal.
    if (QString why; !memory.hold(planes + interleaved + ours + pixels * 8, QSize(width, height), &why))
        return why.isEmpty() ? DecodedPicture() : refusal(path, why);

    // Each chroma matches the QImage format built from its plane below: RGB to RGB888, RGBA to
    // RGBA8888, and the LE forms to the sixteen-bit copy.
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image *decodedImage = nullptr;
    const heif_error error = heif_decode_image(handle, &decodedImage, heif_colorspace_RGB, chroma, nullptr);
    HeifImage decoded(decodedImage);
    if (error.code != heif_error_Ok || !decoded) {
        // A read error on the file explains the failure better than libheif's message, so it is
        // reported first.
        if (!file.error().isEmpty())
            return refusal(path, file.error());
        if (error.code == heif_error_Memory_allocation_error)
            return refusal(path, QStringLiteral("there is not enough memory to decode it"));
        return refusal(path, QStringLiteral("the picture's data is cut off or damaged (%1)").arg(QString::fromUtf8(error.message)));
    }
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(decoded.get(), heif_channel_interleaved, &stride);
    const int decodedWidth = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    // The memory held and the QImage built below both use the header's size, so a plane of any
    // other size is refused.
    if (!plane || decodedWidth != width || decodedHeight != height)
        return refusal(path, QStringLiteral("its picture is not the size its header gives"));

    DecodedPicture picture;
    if (!deep) {
        // libheif's buffer is the picture: released with the last copy of it.
        const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle);
        const QImage::Format format = !alpha ? QImage::Format_RGB888
                                      : premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                      : QImage::Format_RGBA8888;
        // Releasing here hands the image to the QImage's cleanup function; the plane stays valid
        // until the last copy of the QImage is gone.
        heif_image *owned = decoded.release();
        picture.image = QImage(plane, width, height, stride, format,
                               [](void *image) { heif_image_release(static_cast<heif_image *>(image)); }, owned);
    } else {
        // Ten or twelve bits stretched to sixteen.
        const int range = heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved);
        // Uses the channel's own bit range, or the luma bits when the range is not given, clamped
        // to 9..16. For example, a range of 10 gives 1023.
        const quint32 largest = (quint32(1) << qBound(9, range > 0 ? range : bits, 16)) - 1;
        // Values are clamped to largest, then scaled with rounding. With largest 1023, 1023
        // becomes 65535 and 512 becomes 32800.
        const auto widen = [largest](quint16 v) { return quint16((qMin<quint32>(v, largest) * 65535 + largest / 2) / largest); };
        QImage image(width, height, alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
        if (image.isNull())
            return refusal(path, QStringLiteral("there is not enough memory to decode it"));
        const int channels = alpha ? 4 : 3;
        for (int y = 0; y < height; ++y) {
            // The stride is in bytes, so the row start is found on the byte pointer before it is
            // read as sixteen-bit samples.
            const auto *in = reinterpret_cast<const quint16 *>(plane + qint64(y) * stride);
            auto *out = reinterpret_cast<QRgba64 *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const quint16 *p = in + qint64(x) * channels;
                // Without alpha each pixel is written fully opaque.
                out[x] = QRgba64::fromRgba64(widen(p[0]), widen(p[1]), widen(p[2]), alpha ? widen(p[3]) : 0xffff);
            }
        }
        picture.image = image;
    }
    picture.exif = heifExif(handle);
    picture.xmp = heifXmp(handle);
    picture.iccProfile = heifProfile(handle);
    return picture;
}

} // namespace imaging
