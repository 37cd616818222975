#include "ExifMetadata.h"

#include "JpegHeader.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <cstdlib>
#include <memory>

namespace imaging {

namespace {

struct ExifDataRelease {
    void operator()(ExifData *data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataRelease>;

ExifDataPtr load(const QByteArray &payload)
{
    if (payload.size() < 14 || !payload.startsWith(QByteArray::fromRawData(picture::kExifSignature, 6)))
        return nullptr;
    ExifDataPtr data(exif_data_new());
    if (!data)
        return nullptr;
    // Keep the tags as the camera wrote them: no mandatory tags added, no
    // values "repaired". Unknown tags are left out, as their data may hold
    // offsets that would point nowhere once the block is rewritten.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_load_data(data.get(), reinterpret_cast<const unsigned char *>(payload.constData()),
                        unsigned(payload.size()));
    if (!data->ifd[EXIF_IFD_0] || data->ifd[EXIF_IFD_0]->count == 0)
        return nullptr;
    return data;
}

// A SHORT or LONG tag set to value; false when the entry has another type.
bool setNumber(ExifData *data, ExifEntry *entry, quint32 value)
{
    const ExifByteOrder order = exif_data_get_byte_order(data);
    if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2 && value <= 0xffff) {
        exif_set_short(entry->data, order, ExifShort(value));
        return true;
    }
    if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4) {
        exif_set_long(entry->data, order, ExifLong(value));
        return true;
    }
    return false;
}

void removeTag(ExifContent *content, ExifTag tag)
{
    if (!content)
        return;
    while (ExifEntry *entry = exif_content_get_entry(content, tag))
        exif_content_remove_entry(content, entry);
}

// Sets the tag where the camera wrote it; one of another type is dropped
// rather than left wrong.
void correctTag(ExifData *data, ExifIfd ifd, ExifTag tag, quint32 value)
{
    ExifContent *content = data->ifd[ifd];
    if (!content)
        return;
    if (ExifEntry *entry = exif_content_get_entry(content, tag); entry && !setNumber(data, entry, value))
        removeTag(content, tag);
}

void removeAll(ExifContent *content)
{
    while (content && content->count > 0)
        exif_content_remove_entry(content, content->entries[0]);
}

void dropThumbnail(ExifData *data)
{
    if (data->data) {
        // libexif frees the thumbnail with the allocator it was loaded with, the default one.
        free(data->data);
        data->data = nullptr;
        data->size = 0;
    }
    removeAll(data->ifd[EXIF_IFD_1]);
}

QByteArray save(ExifData *data)
{
    unsigned char *bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &bytes, &size);
    QByteArray saved;
    if (bytes && size > 0)
        saved = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
    free(bytes);
    return saved;
}

} // namespace

QByteArray uprightExif(const QByteArray &exifPayload, const QSize &size, bool withoutLocation)
{
    const ExifDataPtr data = load(exifPayload);
    if (!data)
        return QByteArray();
    correctTag(data.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION, 1);
    dropThumbnail(data.get());
    correctTag(data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, quint32(size.width()));
    correctTag(data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, quint32(size.height()));
    // The stored size of an uncompressed picture; wrong now and of no use in a JPEG.
    removeTag(data->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_WIDTH);
    removeTag(data->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_LENGTH);
    removeTag(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_MAKER_NOTE);
    if (withoutLocation)
        removeAll(data->ifd[EXIF_IFD_GPS]); // with it goes the pointer to the GPS entries

    const QByteArray saved = save(data.get());
    return saved.size() <= picture::kMaxJpegSegmentPayload ? saved : QByteArray();
}

} // namespace imaging
