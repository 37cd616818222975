/*
 * Encodes a QImage as JPEG bytes in memory with libjpeg. encodeJpeg builds a JpegEncoder, whose
 * constructor settles the pixel format and which colour profile is kept. Its run method then
 * drives compression and writes the metadata markers between starting and the first scanline. A
 * libjpeg error longjmps back into run, so encode returns an empty array and the formatted message
 * becomes the error.
 */
#include "JpegWriter.h"

#include "ColourTransform.h"
#include "Rgb32.h"

#include <QColorSpace>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace imaging {

namespace {

// A segment's length field is 16 bits and counts its own two bytes, so a payload holds at most
// 65535 - 2 bytes.
constexpr unsigned kMaxMarkerPayload = 65533;

struct EncoderErrors {
    jpeg_error_mgr pub{};
    std::jmp_buf escape{};
    char reason[JMSG_LENGTH_MAX] = {};
};

// Takes the place of libjpeg's default error_exit, which would end the process: it formats the
// message into reason, then jumps back to run's setjmp.
[[noreturn]] void leaveEncoding(j_common_ptr info)
{
    auto *errors = reinterpret_cast<EncoderErrors *>(info->err);
    (*info->err->format_message)(info, errors->reason);
    std::longjmp(errors->escape, 1);
}

// Warnings and trace messages are dropped, so only a fatal error stops encoding.
void ignoreMessage(j_common_ptr, int) {}

// Like JpegSession in the decoder: the work that can end in a longjmp
// touches only members.
class JpegEncoder {
public:
    JpegEncoder(const QImage &image, int quality, const JpegMetadata &metadata)
        : m_image(image), m_quality(quality), m_metadata(metadata)
    {
        m_info.err = jpeg_std_error(&m_errors.pub);
        m_errors.pub.error_exit = leaveEncoding;
        m_errors.pub.emit_message = ignoreMessage;
        // A profile given in the metadata wins; otherwise the image's own colour space supplies
        // one, which may be empty.
        m_icc = metadata.iccProfile.isEmpty() ? image.colorSpace().iccProfile() : metadata.iccProfile;
        // Any other format becomes RGB32, so run only meets one-byte grey rows or four-byte colour
        // rows.
        if (m_image.format() != QImage::Format_Grayscale8 && m_image.format() != QImage::Format_RGB32)
            m_image = m_image.convertToFormat(QImage::Format_RGB32);
        // A profile of another colour model than the pixels' (a print
        // profile on RGB, an RGB one on grey, a damaged one) would make
        // colour-managed viewers refuse it or show wrong colours.
        const ProfileSpace fits = m_image.format() == QImage::Format_Grayscale8 ? ProfileSpace::Grey : ProfileSpace::Rgb;
        if (profileSpace(m_icc) != fits)
            m_icc.clear();
    }
    ~JpegEncoder()
    {
        if (m_created)
            jpeg_destroy_compress(&m_info);
        // m_output is filled by libjpeg's memory destination and released with free; it stays null
        // when encoding never reached it.
        free(m_output);
    }
    JpegEncoder(const JpegEncoder &) = delete;
    JpegEncoder &operator=(const JpegEncoder &) = delete;

    QByteArray encode(QString *error)
    {
        if (!run()) {
            if (error)
                *error = QString::fromLocal8Bit(m_errors.reason).trimmed();
            return QByteArray();
        }
        return QByteArray(reinterpret_cast<const char *>(m_output), qsizetype(m_outputSize));
    }

private:
    bool run()
    {
        // When an error longjmps here, setjmp returns nonzero, and run reports failure with the
        // reason already formatted.
        if (setjmp(m_errors.escape))
            return false;
        jpeg_create_compress(&m_info);
        // Set straight after creation, so the destructor destroys the struct only when it exists,
        // even when a later step jumps out.
        m_created = true;
        jpeg_mem_dest(&m_info, &m_output, &m_outputSize);
        m_info.image_width = JDIMENSION(m_image.width());
        m_info.image_height = JDIMENSION(m_image.height());
        const bool grey = m_image.format() == QImage::Format_Grayscale8;
        // Colour rows go in as stored, four bytes a pixel, with kRgb32Space naming their layout to
        // libjpeg.
        m_info.input_components = grey ? 1 : 4;
        m_info.in_color_space = grey ? JCS_GRAYSCALE : kRgb32Space;
        jpeg_set_defaults(&m_info);
        // TRUE keeps quantisation values within baseline JPEG's 8-bit range, whatever the quality.
        jpeg_set_quality(&m_info, m_quality, TRUE);
        // Builds Huffman tables fitted to this image, at the cost of an extra pass.
        m_info.optimize_coding = TRUE;
        jpeg_start_compress(&m_info, TRUE);
        // Markers must come after jpeg_start_compress and before the first scanline, which is why
        // they are written here.
        writeMarker(JPEG_APP0 + 1, m_metadata.exif);
        writeMarker(JPEG_APP0 + 1, m_metadata.xmp);
        for (const QByteArray &part : m_metadata.extendedXmp)
            writeMarker(JPEG_APP0 + 1, part);
        // jpeg_write_icc_profile splits a profile over as many APP2 markers as it needs, so no
        // size check applies here.
        if (!m_icc.isEmpty())
            jpeg_write_icc_profile(&m_info, reinterpret_cast<const JOCTET *>(m_icc.constData()),
                                   unsigned(m_icc.size()));
        for (const QByteArray &block : m_metadata.iptc)
            writeMarker(JPEG_APP0 + 13, block);
        for (const QByteArray &comment : m_metadata.comments)
            writeMarker(JPEG_COM, comment);
        while (m_info.next_scanline < m_info.image_height) {
            // libjpeg's row type is non-const, but it only reads the row.
            JSAMPROW row = const_cast<JSAMPROW>(m_image.constScanLine(int(m_info.next_scanline)));
            jpeg_write_scanlines(&m_info, &row, 1);
        }
        jpeg_finish_compress(&m_info);
        return true;
    }

    void writeMarker(int marker, const QByteArray &payload)
    {
        // Empty payloads and ones too large for a single segment are left out without an error.
        if (!payload.isEmpty() && unsigned(payload.size()) <= kMaxMarkerPayload)
            jpeg_write_marker(&m_info, marker, reinterpret_cast<const JOCTET *>(payload.constData()),
                              unsigned(payload.size()));
    }

private:
    QImage m_image;
    const int m_quality;
    // Held by reference: the metadata must outlive the encoder, as it does within encodeJpeg.
    const JpegMetadata &m_metadata;
    QByteArray m_icc;
    jpeg_compress_struct m_info{};
    EncoderErrors m_errors;
    bool m_created = false;
    unsigned char *m_output = nullptr;
    unsigned long m_outputSize = 0;
};

} // namespace

QByteArray encodeJpeg(const QImage &image, int quality, const JpegMetadata &metadata, QString *error)
{
    JpegEncoder encoder(image, quality, metadata);
    return encoder.encode(error);
}

} // namespace imaging
