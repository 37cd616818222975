/*
 * Streams a JPEG from a SourceFile into libjpeg through a fixed buffer that stops at a byte limit,
 * then reads the header with the wanted marker segments saved and takes the EXIF orientation
 * through libexif. A JpegFileSource is attached after jpeg_create_decompress and before
 * readJpegHeader(), and exifPayload() then walks the markers that reading saved. fillInputBuffer
 * and skipInputData share the source's offset and flags, which consumed(), reachedLimit() and
 * readFailed() report back.
 */
#include "JpegHeader.h"

#include "SourceFile.h"

#include <jerror.h>
#include <libexif/exif-data.h>

#include <cstddef>
#include <memory>

namespace picture {

namespace {

JpegFileSource *sourceOf(j_decompress_ptr info)
{
    // The manager is the first member of a standard-layout class.
    return reinterpret_cast<JpegFileSource *>(info->src);
}

struct ExifDataRelease {
    void operator()(ExifData *data) const { exif_data_unref(data); }
};

} // namespace

JpegFileSource::JpegFileSource(SourceFile &file, qint64 limit) : m_file(&file), m_limit(limit)
{
    m_manager.init_source = initSource;
    m_manager.fill_input_buffer = fillInputBuffer;
    m_manager.skip_input_data = skipInputData;
    m_manager.resync_to_restart = jpeg_resync_to_restart;
    m_manager.term_source = termSource;
}

void JpegFileSource::attach(j_decompress_ptr info)
{
    static_assert(offsetof(JpegFileSource, m_manager) == 0);
    info->src = &m_manager;
}

QString JpegFileSource::readError() const
{
    return m_file->error();
}

boolean JpegFileSource::fillInputBuffer(j_decompress_ptr info)
{
    JpegFileSource *self = sourceOf(info);
    // The last read stops at the limit: with a limit of 100000 and an offset of 65536, room is
    // min(65536, 34464) = 34464.
    const qint64 room = qMin<qint64>(qint64(sizeof self->m_buffer), self->m_limit - self->m_offset);
    qint64 got = 0;
    // A skip past the limit makes room negative, which ends the data here too.
    if (room <= 0)
        self->m_reachedLimit = true;
    else
        got = self->m_file->readAt(self->m_offset, reinterpret_cast<char *>(self->m_buffer), room);
    if (got < 0)
        self->m_readFailed = true;
    // Zero at the end of the file, negative on failure; the offset does not move, so the two bytes
    // put in below are not counted as read from the file.
    if (got <= 0) {
        // As libjpeg's own sources do: a warning, then an end marker, so the
        // decoder stops where the data stops.
        WARNMS(info, JWRN_JPEG_EOF);
        self->m_buffer[0] = JOCTET(0xff);
        self->m_buffer[1] = JOCTET(JPEG_EOI);
        got = 2;
    } else {
        self->m_offset += got;
    }
    self->m_manager.next_input_byte = self->m_buffer;
    self->m_manager.bytes_in_buffer = size_t(got);
    // Data is always supplied, so libjpeg never suspends.
    return TRUE;
}

void JpegFileSource::skipInputData(j_decompress_ptr info, long count)
{
    JpegFileSource *self = sourceOf(info);
    if (count <= 0)
        return;
    if (size_t(count) <= self->m_manager.bytes_in_buffer) {
        self->m_manager.next_input_byte += count;
        self->m_manager.bytes_in_buffer -= size_t(count);
        return;
    }
    // Skipped without reading.
    self->m_offset += count - qint64(self->m_manager.bytes_in_buffer);
    self->m_manager.bytes_in_buffer = 0;
}

void readJpegHeader(j_decompress_ptr info)
{
    // The 0xffff length keeps whole segments; markers are saved only if asked for before
    // jpeg_read_header.
    jpeg_save_markers(info, JPEG_APP0 + 1, 0xffff);  // EXIF, XMP and its extension
    jpeg_save_markers(info, JPEG_APP0 + 2, 0xffff);  // colour profile
    jpeg_save_markers(info, JPEG_APP0 + 13, 0xffff); // IPTC
    jpeg_save_markers(info, JPEG_COM, 0xffff);
    jpeg_read_header(info, TRUE);
}

QByteArray exifPayload(j_decompress_ptr info)
{
    const QByteArray signature = QByteArray::fromRawData(kExifSignature, 6);
    for (jpeg_saved_marker_ptr marker = info->marker_list; marker; marker = marker->next) {
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(marker->data),
                                                        qsizetype(marker->data_length));
        if (marker->marker == JPEG_APP0 + 1 && data.startsWith(signature))
            return QByteArray(data.constData(), data.size());
    }
    return QByteArray();
}

int exifOrientation(const QByteArray &exifPayload)
{
    // Too short or unsigned payloads give the upright default without calling libexif.
    if (exifPayload.size() < 14 || !exifPayload.startsWith(QByteArray::fromRawData(kExifSignature, 6)))
        return 1;
    std::unique_ptr<ExifData, ExifDataRelease> data(exif_data_new());
    if (!data)
        return 1;
    // Loaded without libexif's specification fixes, which could add or change entries, and
    // skipping unknown tags.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_load_data(data.get(), reinterpret_cast<const unsigned char *>(exifPayload.constData()),
                        unsigned(exifPayload.size()));
    ExifContent *first = data->ifd[EXIF_IFD_0];
    ExifEntry *entry = first ? exif_content_get_entry(first, EXIF_TAG_ORIENTATION) : nullptr;
    // At least two bytes must be there before the short is read.
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2)
        return 1;
    const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

} // namespace picture
