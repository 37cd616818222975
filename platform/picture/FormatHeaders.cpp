/*
 * Recognises a picture's kind from its first bytes and opens it with the library for that kind,
 * reading enough to learn the stored size, the EXIF turn and the metadata. Each constructor fills
 * the FormatFile fields, and once m_problem is set it returns, leaving the remaining fields
 * unfilled. The HEIF, PNG and TIFF adapters keep a pointer to the caller's SourceFile and their
 * own offset, so that file must outlive the object. A WebP is instead copied, up to a bound, into
 * m_bytes and demuxed there. openFormatFile picks the class, and each destructor frees its
 * library's context.
 */
#include "FormatHeaders.h"

#include "JpegHeader.h"
#include "SourceFile.h"

#include <libheif/heif.h>
#include <spng.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace picture {

namespace {

// Ancillary PNG chunks (text, profile, EXIF) larger than this are not a
// picture's; what all of them may hold together is bounded too.
constexpr size_t kMaxPngChunkBytes = size_t(16) << 20;
// This bounds all ancillary chunks together at four times the single-chunk limit.
constexpr size_t kMaxPngChunkCache = size_t(64) << 20;

// What a WebP may hold besides its pixels' data: profile, EXIF, XMP.
constexpr qint64 kMaxWebpMetadataBytes = qint64(32) << 20;

// This produces a sentence fragment such as "it claims 70000 x 100 pixels, more than the 65535 a
// side a picture may have".
QString claimsTooMuch(qint64 width, qint64 height)
{
    return QStringLiteral("it claims %1 x %2 pixels, more than the %3 a side a picture may have")
        .arg(width)
        .arg(height)
        .arg(kMaxFormatSide);
}

} // namespace

ContentKind contentKind(const QByteArray &head)
{
    // This is the fixed eight-byte PNG signature.
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return ContentKind::Png;
    // Bytes 4 to 7 between "RIFF" and "WEBP" hold the container's length.
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return ContentKind::Webp;
    // The byte order is marked "II" (little-endian) or "MM" (big-endian), followed by 42 ('*') for
    // classic TIFF or 43 ('+') for BigTIFF.
    if (head.startsWith(QByteArrayLiteral("II*\0")) || head.startsWith(QByteArrayLiteral("MM\0*"))
        || head.startsWith(QByteArrayLiteral("II+\0")) || head.startsWith(QByteArrayLiteral("MM\0+")))
        return ContentKind::Tiff;
    // libheif knows the brands of its still pictures (HEIC, AVIF and their kin).
    if (head.size() >= 12 && head.mid(4, 4) == "ftyp") {
        // The ftyp box begins at offset 4, after its size, and libheif is shown at most 64 bytes.
        // Both supported and known-but-unsupported brands go to HeifFile.
        const heif_filetype_result type
            = heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(qMin<qsizetype>(head.size(), 64)));
        if (type == heif_filetype_yes_supported || type == heif_filetype_yes_unsupported)
            return ContentKind::Heif;
    }
    return ContentKind::Other;
}

QByteArray exifWithSignature(const QByteArray &stored)
{
    if (stored.isEmpty())
        return QByteArray();
    const QByteArray signature(kExifSignature, 6);
    // A block that already starts with the six signature bytes is returned as it is, and any other
    // is prefixed, so both stored forms come out alike.
    if (stored.startsWith(signature))
        return stored;
    return signature + stored;
}

QSize FormatFile::uprightSize() const
{
    // When the orientation turns the picture sideways, width and height trade places, so a stored
    // 4000 x 3000 gives 3000 x 4000.
    return turnsSideways(m_orientation) ? m_stored.transposed() : m_stored;
}

// ---- HEIF ----

struct HeifFile::Reader {
    SourceFile *file = nullptr;
    // This is the offset libheif's next read starts from; it changes only through seek or a
    // complete read.
    qint64 position = 0;
    heif_reader functions{};

    static int64_t getPosition(void *self) { return static_cast<Reader *>(self)->position; }
    static int read(void *data, size_t size, void *self)
    {
        auto *reader = static_cast<Reader *>(self);
        const qint64 got = reader->file->readAt(reader->position, static_cast<char *>(data), qint64(size));
        // libheif expects exactly size bytes, so a short read is failure and the position stays
        // where it was.
        if (got != qint64(size))
            return -1;
        reader->position += got;
        return 0;
    }
    static int seek(int64_t position, void *self)
    {
        auto *reader = static_cast<Reader *>(self);
        // A seek exactly to the end is allowed, but one past it is refused.
        if (position < 0 || position > reader->file->size())
            return -1;
        reader->position = position;
        return 0;
    }
    static heif_reader_grow_status waitForFileSize(int64_t target, void *self)
    {
        // The file is taken as complete, so a size beyond its end is reported at once rather than
        // waited for.
        return target > static_cast<Reader *>(self)->file->size() ? heif_reader_grow_status_size_beyond_eof
                                                                  : heif_reader_grow_status_size_reached;
    }
};

HeifFile::HeifFile(SourceFile &file) : m_reader(std::make_unique<Reader>())
{
    m_reader->file = &file;
    // The function table lives in m_reader, which is destroyed only after the destructor body has
    // freed the context that uses it.
    m_reader->functions.reader_api_version = 1;
    m_reader->functions.get_position = Reader::getPosition;
    m_reader->functions.read = Reader::read;
    m_reader->functions.seek = Reader::seek;
    m_reader->functions.wait_for_file_size = Reader::waitForFileSize;
    // libheif loads its decoders once for the process; done here before
    // any thread's first context, as the library's own start is not guarded.
    static const bool started = heif_init(nullptr).code == heif_error_Ok;
    // A function-local static is initialised once even when several threads arrive together. If
    // heif_init failed, every later HeifFile reports the memory problem.
    m_context = started ? heif_context_alloc() : nullptr;
    if (!m_context) {
        m_problem = QStringLiteral("there is not enough memory to read it");
        return;
    }
    // A side larger than this is refused by libheif before its data is read.
    heif_context_set_maximum_image_size_limit(m_context, kMaxFormatSide);
    heif_error error = heif_context_read_from_reader(m_context, &m_reader->functions, m_reader.get(), nullptr);
    if (error.code == heif_error_Ok)
        error = heif_context_get_primary_image_handle(m_context, &m_primary);
    if (error.code != heif_error_Ok) {
        // The SourceFile's own read error comes first, because libheif only sees a failed read.
        if (!file.error().isEmpty())
            m_problem = file.error();
        else if (error.code == heif_error_Memory_allocation_error || error.subcode == heif_suberror_Security_limit_exceeded)
            m_problem = QStringLiteral("its header claims more than a picture may take (%1)").arg(QString::fromUtf8(error.message));
        else
            m_problem = QStringLiteral("the file is cut off or damaged (%1)").arg(QString::fromUtf8(error.message));
        return;
    }
    // The size after the file's own rotation, as libheif decodes it.
    m_stored = QSize(heif_image_handle_get_width(m_primary), heif_image_handle_get_height(m_primary));
    // A zero or negative side is refused even when libheif accepted the header.
    if (m_stored.width() < 1 || m_stored.height() < 1)
        m_problem = QStringLiteral("it claims %1 x %2 pixels, which is no picture").arg(m_stored.width()).arg(m_stored.height());
}

HeifFile::~HeifFile()
{
    // The handle is released before the context it came from.
    if (m_primary)
        heif_image_handle_release(m_primary);
    if (m_context)
        heif_context_free(m_context);
}

// ---- PNG ----

struct PngFile::Stream {
    SourceFile *file = nullptr;
    qint64 offset = 0;

    static int read(spng_ctx *, void *self, void *into, size_t length)
    {
        auto *stream = static_cast<Stream *>(self);
        const qint64 got = stream->file->readAt(stream->offset, static_cast<char *>(into), qint64(length));
        // A failed read and a short one are kept apart, so that SPNG_IO_EOF can be reported as a
        // cut-off file.
        if (got < 0)
            return SPNG_IO_ERROR;
        if (got != qint64(length))
            return SPNG_IO_EOF;
        stream->offset += got;
        return 0;
    }
};

PngFile::PngFile(SourceFile &file) : m_stream(std::make_unique<Stream>())
{
    m_stream->file = &file;
    m_context = spng_ctx_new(0);
    if (!m_context) {
        m_problem = QStringLiteral("there is not enough memory to read it");
        return;
    }
    // The limits are set before the header is read, so an oversized IHDR fails with
    // SPNG_EUSER_WIDTH or SPNG_EUSER_HEIGHT.
    spng_set_image_limits(m_context, kMaxFormatSide, kMaxFormatSide);
    spng_set_chunk_limits(m_context, kMaxPngChunkBytes, kMaxPngChunkCache);
    // A damaged checksum of a chunk that does not matter to the picture is
    // not damage to the picture; one of the header or the data is.
    spng_set_crc_action(m_context, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_png_stream(m_context, Stream::read, m_stream.get());
    spng_ihdr header{};
    // This reads the signature and IHDR through Stream::read, with the stream's offset advancing
    // as it goes.
    const int error = spng_get_ihdr(m_context, &header);
    if (error != 0) {
        if (!file.error().isEmpty())
            m_problem = file.error();
        else if (error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT || error == SPNG_EWIDTH || error == SPNG_EHEIGHT)
            m_problem = QStringLiteral("its header claims more than %1 pixels a side").arg(kMaxFormatSide);
        else if (error == SPNG_IO_EOF)
            m_problem = QStringLiteral("the file is cut off before the end of its header");
        else
            m_problem = QStringLiteral("its header is damaged (%1)").arg(QString::fromUtf8(spng_strerror(error)));
        return;
    }
    m_stored = QSize(int(header.width), int(header.height));
    spng_exif exif{};
    // An eXIf chunk may come after IHDR, so libspng reads on toward the image data to find it.
    // Without one, m_exif stays empty.
    if (spng_get_exif(m_context, &exif) == 0 && exif.data && exif.length > 0)
        m_exif = exifWithSignature(QByteArray(exif.data, qsizetype(exif.length)));
    m_orientation = exifOrientation(m_exif);
}

PngFile::~PngFile()
{
    if (m_context)
        spng_ctx_free(m_context);
}

// ---- WebP ----

WebpFile::WebpFile(SourceFile &file)
{
    // Sixty-four bytes cover the RIFF header and the first chunk that WebPGetFeatures needs.
    const QByteArray head = file.read(64);
    if (!file.error().isEmpty()) {
        m_problem = file.error();
        return;
    }
    WebPBitstreamFeatures features{};
    const VP8StatusCode status = WebPGetFeatures(reinterpret_cast<const uint8_t *>(head.constData()),
                                                 size_t(head.size()), &features);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) {
        m_problem = QStringLiteral("the file is cut off before the end of its header");
        return;
    }
    if (status != VP8_STATUS_OK || features.width < 1 || features.height < 1) {
        m_problem = QStringLiteral("its header is damaged");
        return;
    }
    m_stored = QSize(features.width, features.height);
    m_animated = features.has_animation;
    // The container says how long it is; what follows it is not read.
    const quint32 riffSize = quint32(quint8(head[4])) | quint32(quint8(head[5])) << 8 | quint32(quint8(head[6])) << 16
                             | quint32(quint8(head[7])) << 24;
    // The RIFF size, stored little-endian in bytes 4 to 7, counts what follows the first 8 bytes,
    // hence the +8.
    const qint64 declared = qint64(riffSize) + 8;
    // Lossless data of a picture may exceed its raw pixels a little, never
    // by half; an animation's later frames are counted as more of the same.
    const qint64 pixelBytes = qint64(features.width) * features.height * 4;
    // For example, 1000 x 1000 gives 4,000,000 pixel bytes and a bound of 6,000,000 + 33,554,432 =
    // 39,554,432. A still picture declaring more than that is refused.
    const qint64 bound = pixelBytes + pixelBytes / 2 + kMaxWebpMetadataBytes;
    if (declared > bound && !m_animated) {
        m_problem = QStringLiteral("it holds more data than its %1 x %2 pixels can take")
                        .arg(features.width)
                        .arg(features.height);
        return;
    }
    // The read takes the least of the declared length, the file's actual size and the bound, which
    // is four times larger for an animation. A 3,000,000-byte file declaring 5,000,000 reads
    // 3,000,000.
    const qint64 wanted = qMin(qMin(declared, file.size()), m_animated ? bound * 4 : bound);
    m_bytes = QByteArray(qsizetype(wanted), Qt::Uninitialized);
    const qint64 got = file.readAt(0, m_bytes.data(), wanted);
    if (got < 0) {
        m_problem = file.error();
        return;
    }
    // m_bytes keeps only what was actually read, so the demuxer sees no unread bytes.
    m_bytes.truncate(got);
    WebPData data{reinterpret_cast<const uint8_t *>(m_bytes.constData()), size_t(m_bytes.size())};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    // The WebPData points into m_bytes, so m_bytes must not change while m_demuxer lives.
    // WebPDemuxPartial accepts a prefix and reports in state how far it got.
    m_demuxer = WebPDemuxPartial(&data, &state);
    if (!m_demuxer || state == WEBP_DEMUX_PARSE_ERROR) {
        m_problem = QStringLiteral("its container is damaged");
        return;
    }
    // Partial data is acceptable as long as at least one frame was found in it.
    if (state != WEBP_DEMUX_DONE && WebPDemuxGetI(m_demuxer, WEBP_FF_FRAME_COUNT) < 1) {
        m_problem = QStringLiteral("the file is cut off before its picture");
        return;
    }
    // The canvas size from the container replaces the size taken from the first chunk; for an
    // animation it is the whole canvas.
    m_stored = QSize(int(WebPDemuxGetI(m_demuxer, WEBP_FF_CANVAS_WIDTH)), int(WebPDemuxGetI(m_demuxer, WEBP_FF_CANVAS_HEIGHT)));
    m_exif = exifWithSignature(chunk("EXIF"));
    m_orientation = exifOrientation(m_exif);
}

WebpFile::~WebpFile()
{
    if (m_demuxer)
        WebPDemuxDelete(m_demuxer);
}

QByteArray WebpFile::chunk(const char fourcc[4]) const
{
    if (!m_demuxer)
        return QByteArray();
    WebPChunkIterator iterator{};
    QByteArray bytes;
    // Chunk number 1 is the first chunk with that fourcc; when there is none, an empty array is
    // returned.
    if (WebPDemuxGetChunk(m_demuxer, fourcc, 1, &iterator))
        bytes = QByteArray(reinterpret_cast<const char *>(iterator.chunk.bytes), qsizetype(iterator.chunk.size));
    WebPDemuxReleaseChunkIterator(&iterator);
    return bytes;
}

// ---- TIFF ----

struct TiffFile::Client {
    SourceFile *file = nullptr;
    qint64 offset = 0;
    QString message;

    static Client *of(thandle_t handle) { return static_cast<Client *>(handle); }
    static tmsize_t read(thandle_t handle, void *into, tmsize_t size)
    {
        Client *client = of(handle);
        const qint64 got = client->file->readAt(client->offset, static_cast<char *>(into), qint64(size));
        // A short read is passed back as a count, and only a failed one becomes -1.
        if (got < 0)
            return -1;
        client->offset += got;
        return tmsize_t(got);
    }
    // The file is opened read-only, so every write is refused.
    static tmsize_t write(thandle_t, void *, tmsize_t) { return -1; }
    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        Client *client = of(handle);
        qint64 base = 0;
        if (whence == SEEK_CUR)
            base = client->offset;
        else if (whence == SEEK_END)
            base = client->file->size();
        // SEEK_SET starts from 0. A target past the end is accepted, and only a negative one is
        // refused.
        const qint64 target = base + qint64(offset);
        if (target < 0)
            return toff_t(-1);
        client->offset = target;
        return toff_t(target);
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t handle) { return toff_t(of(handle)->file->size()); }
    // Returning 0 means no mapping, so libtiff reads through read only.
    static int map(thandle_t, void **, toff_t *) { return 0; }
    static void unmap(thandle_t, void *, toff_t) {}
    static int report(TIFF *, void *self, const char *, const char *format, va_list arguments)
    {
        // Only the latest error is kept, cut to 511 bytes by vsnprintf.
        char text[512] = {};
        std::vsnprintf(text, sizeof text, format, arguments);
        auto *client = static_cast<Client *>(self);
        client->message = QString::fromUtf8(text);
        return 1; // handled: nothing goes to standard error
    }
    // Warnings are swallowed and never reach standard error or message.
    static int ignore(TIFF *, void *, const char *, const char *, va_list) { return 1; }
};

TiffFile::TiffFile(SourceFile &file) : m_client(std::make_unique<Client>())
{
    m_client->file = &file;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options) {
        m_problem = QStringLiteral("there is not enough memory to read it");
        return;
    }
    // This caps every single allocation libtiff makes while reading strips, tiles and tables.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxTiffAllocation));
    TIFFOpenOptionsSetErrorHandlerExtR(options, Client::report, m_client.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options, Client::ignore, nullptr);
    // "m": no memory mapping; the descriptor is read through the client only.
    m_tiff = TIFFClientOpenExt("picture", "rm", m_client.get(), Client::read, Client::write, Client::seek,
                               Client::close, Client::size, Client::map, Client::unmap, options);
    TIFFOpenOptionsFree(options);
    if (!m_tiff) {
        // The SourceFile's read error comes before the parser's message, as for the other formats.
        if (!file.error().isEmpty())
            m_problem = file.error();
        else
            m_problem = QStringLiteral("its header is damaged (%1)").arg(libraryMessage());
        return;
    }
    uint32_t width = 0, height = 0;
    // Both tags are required; a size of zero in either is treated as missing.
    if (!TIFFGetField(m_tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(m_tiff, TIFFTAG_IMAGELENGTH, &height)
        || width < 1 || height < 1) {
        m_problem = QStringLiteral("its header does not say the picture's size");
        return;
    }
    if (width > uint32_t(kMaxFormatSide) || height > uint32_t(kMaxFormatSide)) {
        m_problem = claimsTooMuch(width, height);
        return;
    }
    m_stored = QSize(int(width), int(height));
    uint16_t orientation = 1;
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_ORIENTATION, &orientation);
    // A missing tag gives TIFF's default of 1, and a value outside 1 to 8 is also taken as 1.
    m_orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
}

TiffFile::~TiffFile()
{
    if (m_tiff)
        TIFFClose(m_tiff);
}

QString TiffFile::libraryMessage() const
{
    // An empty message means the error handler was never called.
    return m_client->message.isEmpty() ? QStringLiteral("libtiff gives no reason") : m_client->message;
}

std::unique_ptr<FormatFile> openFormatFile(ContentKind kind, SourceFile &file)
{
    switch (kind) {
    case ContentKind::Heif: return std::make_unique<HeifFile>(file);
    case ContentKind::Png: return std::make_unique<PngFile>(file);
    case ContentKind::Webp: return std::make_unique<WebpFile>(file);
    case ContentKind::Tiff: return std::make_unique<TiffFile>(file);
    // Other falls out of the switch and gets null.
    case ContentKind::Other: break;
    }
    return nullptr;
}

} // namespace picture
