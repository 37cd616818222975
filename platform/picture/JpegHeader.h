#pragma once
// Reading a JPEG from its open file, shared by the batch's measurement and the
// imaging component so that both take size and turn from one reader: libjpeg
// streams the file through a small buffer (never the whole file), and the
// EXIF orientation is read by libexif, the same way for both.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <cstdio> // before jpeglib.h, which uses FILE

#include <jpeglib.h>

namespace picture {

class SourceFile;

// How much of a JPEG may come before its picture data: metadata (EXIF, XMP
// and its extension, IPTC, a colour profile of up to 16 MB) and tables. More
// is not a photograph.
inline constexpr qint64 kMaxJpegHeaderBytes = qint64(32) << 20;

// The most a JPEG marker segment can carry: its length field counts 16 bits,
// itself included. Larger metadata is not written rather than cut.
inline constexpr qsizetype kMaxJpegSegmentPayload = 65533;

// A libjpeg data source reading a SourceFile from its start, never past a
// limit of bytes from the start of the file. At the limit, at the end of the
// file or when reading fails it ends the data as libjpeg's own sources do (a
// warning, then an end marker), and says which of these it was.
class JpegFileSource {
public:
    JpegFileSource(SourceFile &file, qint64 limit);
    JpegFileSource(const JpegFileSource &) = delete;
    JpegFileSource &operator=(const JpegFileSource &) = delete;

    void attach(j_decompress_ptr info);
    // Counted from the start of the file.
    void setLimit(qint64 limit) { m_limit = limit; }
    qint64 limit() const { return m_limit; }
    // Bytes the decoder has taken so far.
    qint64 consumed() const { return m_offset - qint64(m_manager.bytes_in_buffer); }
    bool reachedLimit() const { return m_reachedLimit; }
    bool readFailed() const { return m_readFailed; }
    // Why reading failed, as part of a sentence.
    QString readError() const;

private:
    static void initSource(j_decompress_ptr) {}
    static boolean fillInputBuffer(j_decompress_ptr info);
    static void skipInputData(j_decompress_ptr info, long count);
    static void termSource(j_decompress_ptr) {}

    jpeg_source_mgr m_manager{}; // first, so that the decoder's pointer to it leads back here
    SourceFile *m_file;
    qint64 m_offset = 0;          // of the next byte to read from the file
    qint64 m_limit;
    bool m_reachedLimit = false;
    bool m_readFailed = false;
    JOCTET m_buffer[64 * 1024];
};

// Marks the segments worth keeping with the picture (EXIF and XMP, colour
// profile, IPTC, comments) to be saved, then reads the header up to the
// picture data. Errors leave through the decoder's error manager.
void readJpegHeader(j_decompress_ptr info);

inline constexpr char kExifSignature[] = "Exif\0\0"; // 6 bytes with the two zeros

// The first APP1 segment holding EXIF, from "Exif\0\0" on; empty when none.
QByteArray exifPayload(j_decompress_ptr info);

// The orientation tag, 1 to 8; 1 when there is none or it is not valid. Read
// with libexif so that hostile offsets and counts are never followed by our
// own code; an entry with more values than one counts by its first.
int exifOrientation(const QByteArray &exifPayload);

// Whether the orientation turns the picture by a quarter: stored width and
// height swap places.
inline bool turnsSideways(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

} // namespace picture
