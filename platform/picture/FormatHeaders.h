#pragma once
// HEIF (HEIC and AVIF), PNG, WebP and TIFF files opened through the library
// made for each, from the one open SourceFile, up to what their headers tell:
// the size, the turn, the metadata. The batch's measurement reads the upright
// size here and the imaging component decodes from the very same object, so
// both take size and turn from one reader. Each library reads the descriptor
// through a reader of ours (libheif's reader, libspng's stream, libtiff's
// client procedures); a WebP, which libwebp reads from memory, is read whole
// only when its header's pixels can need that many bytes.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <memory>

struct heif_context;
struct heif_image_handle;
struct spng_ctx;
struct tiff;
struct WebPDemuxer;

namespace picture {

class SourceFile;

enum class ContentKind { Other, Heif, Png, Webp, Tiff };

// What the file's first bytes (at least 32 of them, or the whole file) say it is.
ContentKind contentKind(const QByteArray &head);

// The widest or tallest picture any of these readers opens; a header claiming
// more is refused before anything else is read.
inline constexpr int kMaxFormatSide = 65535;

// EXIF as the JPEG segment carries it ("Exif\0\0" and the TIFF structure),
// from a block stored with or without that signature; empty when there is
// none.
QByteArray exifWithSignature(const QByteArray &stored);

// A picture file of one of the kinds above, its header read. problem() is
// empty when the header is usable, else why not, as part of a sentence.
class FormatFile {
public:
    virtual ~FormatFile() = default;
    const QString &problem() const { return m_problem; }
    // The picture as stored, before turning.
    QSize storedSize() const { return m_stored; }
    // 1 to 8, as EXIF counts; always 1 where the library turns the picture itself.
    int orientation() const { return m_orientation; }
    QSize uprightSize() const;

protected:
    QString m_problem;
    QSize m_stored;
    int m_orientation = 1;
};

// The primary image of a HEIF file (HEIC or AVIF). libheif applies the
// file's rotation and mirror as it decodes, so the stored size is already the
// upright size and the orientation 1.
class HeifFile : public FormatFile {
public:
    explicit HeifFile(SourceFile &file);
    ~HeifFile() override;
    heif_context *context() const { return m_context; }
    const heif_image_handle *primary() const { return m_primary; }

private:
    struct Reader;
    std::unique_ptr<Reader> m_reader;
    heif_context *m_context = nullptr;
    heif_image_handle *m_primary = nullptr;
};

// A PNG read up to its first image data; the stream goes on from there.
class PngFile : public FormatFile {
public:
    explicit PngFile(SourceFile &file);
    ~PngFile() override;
    spng_ctx *context() const { return m_context; }
    QByteArray exif() const { return m_exif; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    spng_ctx *m_context = nullptr;
    QByteArray m_exif;
};

// A WebP held in memory (read only when its size fits what its header's
// pixels can need) with its container's chunks.
class WebpFile : public FormatFile {
public:
    explicit WebpFile(SourceFile &file);
    ~WebpFile() override;
    const QByteArray &bytes() const { return m_bytes; }
    WebPDemuxer *demuxer() const { return m_demuxer; }
    QByteArray exif() const { return m_exif; }
    QByteArray chunk(const char fourcc[4]) const;
    bool animated() const { return m_animated; }

private:
    QByteArray m_bytes;
    WebPDemuxer *m_demuxer = nullptr;
    QByteArray m_exif;
    bool m_animated = false;
};

// The most libtiff may take in one block: a strip, a tile, its tables. The
// picture itself is the decoder's, counted in the conversion's memory.
inline constexpr qint64 kMaxTiffAllocation = qint64(256) << 20;

// The first page of a TIFF, read by libtiff through its client procedures.
class TiffFile : public FormatFile {
public:
    explicit TiffFile(SourceFile &file);
    ~TiffFile() override;
    tiff *handle() const { return m_tiff; }
    // libtiff's last complaint, as part of a sentence.
    QString libraryMessage() const;

    struct Client;

private:
    std::unique_ptr<Client> m_client;
    tiff *m_tiff = nullptr;
};

// The file of that kind opened with its header read; null for ContentKind::Other.
std::unique_ptr<FormatFile> openFormatFile(ContentKind kind, SourceFile &file);

} // namespace picture
