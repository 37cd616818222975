#include "JpegDecoder.h"

#include "ColourTransform.h"
#include "JpegErrors.h"
#include "JpegHeader.h"
#include "Limits.h"
#include "ConversionMemory.h"
#include "Refusal.h"
#include "Rgb32.h"
#include "Upright.h"
#include "XmpMetadata.h"

#include <QColorSpace>

#include <cstdlib>

// The message codes, to tell harmless warnings from damage.
#include <jerror.h>

namespace imaging {

namespace {

// Stray bytes after a scan's data mean that the decoder finished the scan
// before its data ended: the data was damaged. A few are tolerated, as some
// cameras pad the last scan; between header segments any number is harmless.
constexpr long kToleratedStrayBytesAfterScan = 16;

// What the picture data of one 8 x 8 block can take in the file, over all its
// scans, with room to spare: a baseline block takes at most about 420 bytes
// (every coefficient with its longest code, every byte stuffed), the scans of
// a progressive one a few times that. Tables between scans come on top.
constexpr qint64 kMaxBytesPerBlock = 4096;
constexpr qint64 kBytesBetweenScans = qint64(4) << 20;

// The decoder's error manager. Errors leave the decode at once through
// longjmp; so does the first warning that means damaged pixels, so that a
// forged file costs no more work than its data describes.
struct ErrorManager : picture::JpegErrors {
    bool damaged = false; // reason names damage rather than a decoding error
    bool tooManyScans = false;
    int scanLimit = kMaxJpegScans; // set from the header's blocks
};

// The most scans a picture of that many blocks may have (see Limits.h).
int scanLimit(qint64 blocks)
{
    return int(qBound(qint64(kMinJpegScans), kMaxJpegScanBlocks / qMax<qint64>(blocks, 1), qint64(kMaxJpegScans)));
}

ErrorManager *errorManager(j_common_ptr info)
{
    return static_cast<ErrorManager *>(picture::JpegErrors::of(info));
}

bool meansDamage(j_common_ptr info)
{
    switch (info->err->msg_code) {
    case JWRN_ADOBE_XFORM:   // an unknown transform code: read as the Adobe default
    case JWRN_JFIF_MAJOR:    // a newer JFIF revision: the pixels are the same
    case JWRN_NOT_SEQUENTIAL: // odd scan parameters in a baseline file, decoded in full
    case JWRN_BOGUS_ICC:     // a broken colour profile chunk: the pixels are intact
        return false;
    case JWRN_EXTRANEOUS_DATA: {
        // msg_parm.i[0] is the number of bytes skipped before the marker.
        const bool afterScan = reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > 0;
        return afterScan && info->err->msg_parm.i[0] > kToleratedStrayBytesAfterScan;
    }
    default:
        return true; // bad codes, missing data, a broken progression
    }
}

void onMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace messages
    ++info->err->num_warnings;
    if (!meansDamage(info))
        return;
    ErrorManager *errors = errorManager(info);
    (*info->err->format_message)(info, errors->reason);
    errors->damaged = true;
    std::longjmp(errors->escape, 1);
}

// Called by the decoder as it reads a picture of several scans, before each
// row of blocks; each scan is a full pass for the decoder.
void watchScans(j_common_ptr info)
{
    auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
    ErrorManager *errors = errorManager(info);
    if (decompress->input_scan_number <= errors->scanLimit)
        return;
    errors->tooManyScans = true;
    std::longjmp(errors->escape, 1);
}

QImage::Format imageFormat(J_COLOR_SPACE space)
{
    return space == JCS_GRAYSCALE ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
}

// One decode. The work that can end in a longjmp runs in run(), which
// touches only members (no locals whose destructors a longjmp would skip).
class JpegSession {
public:
    JpegSession(const QString &path, picture::SourceFile &file, const QSize &uprightTarget, ConversionMemory &memory)
        : m_path(path), m_source(file, picture::kMaxJpegHeaderBytes), m_target(uprightTarget), m_memory(memory)
    {
        m_errors.attach(m_info, onMessage);
        m_progress.progress_monitor = watchScans;
    }
    ~JpegSession()
    {
        if (m_created)
            jpeg_destroy_decompress(&m_info);
        free(m_icc);
    }
    JpegSession(const JpegSession &) = delete;
    JpegSession &operator=(const JpegSession &) = delete;

    DecodedPicture decode()
    {
        if (!run()) {
            if (m_memory.stoppedAfterHeader())
                return DecodedPicture(); // a check, which found nothing to refuse
            if (!m_refusal.isEmpty())
                return refusal(m_path, m_refusal);
            if (m_errors.tooManyScans) {
                return refusal(m_path, QStringLiteral("it is made of at least %1 scans, more than the %2 a real "
                                                      "photograph of %3 x %4 pixels could have")
                                           .arg(m_errors.scanLimit + 1)
                                           .arg(m_errors.scanLimit)
                                           .arg(m_info.image_width)
                                           .arg(m_info.image_height));
            }
            if (m_source.readFailed())
                return refusal(m_path, m_source.readError());
            if (m_source.reachedLimit() && m_source.limit() == picture::kMaxJpegHeaderBytes) {
                return refusal(m_path, QStringLiteral("more than %1 MB come before its picture data, more than a "
                                                      "photograph's metadata can take")
                                           .arg(picture::kMaxJpegHeaderBytes >> 20));
            }
            if (m_source.reachedLimit()) {
                return refusal(m_path, QStringLiteral("it holds more data than its %1 x %2 pixels can take")
                                           .arg(m_info.image_width)
                                           .arg(m_info.image_height));
            }
            const QString why = m_errors.reasonText();
            if (m_errors.damaged)
                return refusal(m_path, QStringLiteral("the file is cut off or damaged (%1)").arg(why));
            return refusal(m_path, QStringLiteral("its data cannot be decoded (%1)").arg(why));
        }
        DecodedPicture picture;
        picture.image = upright(m_image, m_orientation);
        m_image = QImage();
        if (picture.image.isNull())
            return refusal(m_path, QStringLiteral("there is not enough memory to turn it upright"));
        picture.exif = m_exif;
        picture.xmp = m_xmp;
        // Ink was turned into sRGB: its profile would no longer fit.
        if (m_info.out_color_space == JCS_CMYK)
            picture.iccProfile = srgbProfile();
        else
            picture.iccProfile = embeddedProfile();
        picture.comments = m_comments;
        picture.iptc = m_iptc;
        picture.extendedXmp = m_extendedXmp;
        return picture;
    }

private:
    bool run();
    void keepMetadata();
    bool checkMemory();
    bool readPixels();
    QByteArray embeddedProfile() const
    {
        return m_icc ? QByteArray(reinterpret_cast<const char *>(m_icc), qsizetype(m_iccSize)) : QByteArray();
    }

    const QString &m_path;
    picture::JpegFileSource m_source;
    const QSize m_target;
    ConversionMemory &m_memory;

    jpeg_decompress_struct m_info{};
    ErrorManager m_errors;
    jpeg_progress_mgr m_progress{};
    bool m_created = false;
    QString m_refusal; // a refusal of our own, not the decoder's
    int m_orientation = 1;
    QByteArray m_exif;
    QByteArray m_xmp;
    JOCTET *m_icc = nullptr;
    unsigned int m_iccSize = 0;
    QList<QByteArray> m_comments;
    QList<QByteArray> m_iptc;
    QList<QByteArray> m_extendedXmp;
    QByteArray m_row;
    CmykToSrgb m_toSrgb;
    QImage m_image;
};

bool JpegSession::run()
{
    if (setjmp(m_errors.escape))
        return false;
    jpeg_create_decompress(&m_info);
    m_created = true;
    m_source.attach(&m_info);
    m_info.progress = &m_progress;
    picture::readJpegHeader(&m_info);
    jpeg_read_icc_profile(&m_info, &m_icc, &m_iccSize);
    keepMetadata();
    // From here on the file holds the picture data: no more than its blocks
    // can take is read, whatever follows.
    qint64 blocks = 0;
    for (int i = 0; i < m_info.num_components; ++i)
        blocks += qint64(m_info.comp_info[i].width_in_blocks) * m_info.comp_info[i].height_in_blocks;
    m_source.setLimit(m_source.consumed() + blocks * kMaxBytesPerBlock + kBytesBetweenScans);
    m_errors.scanLimit = scanLimit(blocks);

    // Reduced in the stored orientation, so the target is turned too.
    const QSize wantedStored = picture::turnsSideways(m_orientation) ? m_target.transposed() : m_target;
    m_info.scale_num = 1;
    m_info.scale_denom = unsigned(reductionDenominator(
        QSize(int(m_info.image_width), int(m_info.image_height)), wantedStored));
    if (m_info.num_components == 4)
        m_info.out_color_space = JCS_CMYK; // YCCK comes out as CMYK too
    else if (m_info.jpeg_color_space == JCS_GRAYSCALE)
        m_info.out_color_space = JCS_GRAYSCALE;
    else
        m_info.out_color_space = kRgb32Space;
    jpeg_calc_output_dimensions(&m_info);
    if (!checkMemory())
        return false;

    jpeg_start_decompress(&m_info);
    if (!readPixels())
        return false;
    // Reads on to the end of the picture, so damage after the last row is
    // seen too.
    jpeg_finish_decompress(&m_info);
    return true;
}

void JpegSession::keepMetadata()
{
    for (jpeg_saved_marker_ptr marker = m_info.marker_list; marker; marker = marker->next) {
        const QByteArray data(reinterpret_cast<const char *>(marker->data), qsizetype(marker->data_length));
        if (marker->marker == JPEG_COM)
            m_comments.append(data);
        else if (marker->marker == JPEG_APP0 + 13)
            m_iptc.append(data);
        else if (marker->marker == JPEG_APP0 + 1 && m_xmp.isEmpty() && isXmpPayload(data))
            m_xmp = data;
        else if (marker->marker == JPEG_APP0 + 1 && isExtendedXmpPayload(data))
            m_extendedXmp.append(data);
    }
    m_exif = picture::exifPayload(&m_info);
    m_orientation = picture::exifOrientation(m_exif);
}

bool JpegSession::checkMemory()
{
    const int pixelBytes = m_info.out_color_space == JCS_GRAYSCALE ? 1 : 4;
    // A picture in several scans is held whole as coefficients (64 of two
    // bytes a block) until its last scan has been read, whatever the reduction.
    qint64 coefficients = 0;
    if (jpeg_has_multiple_scans(&m_info)) {
        for (int i = 0; i < m_info.num_components; ++i) {
            const jpeg_component_info &component = m_info.comp_info[i];
            coefficients += qint64(component.width_in_blocks) * component.height_in_blocks
                            * DCTSIZE2 * qint64(sizeof(JCOEF));
        }
    }
    // What the file's own size forces, at the strongest reduction: more than
    // a header may claim is refused here, before any picture data is read.
    const qint64 leastPicture = ((qint64(m_info.image_width) + 7) / 8) * ((qint64(m_info.image_height) + 7) / 8)
                                * pixelBytes;
    const qint64 least = leastPicture + coefficients;
    if (least > kMaxClaimedDecodeBytes) {
        m_refusal = QStringLiteral("it claims %1 x %2 pixels, which would take at least %3 MB of memory to decode, "
                                   "more than the %4 MB allowed")
                        .arg(m_info.image_width)
                        .arg(m_info.image_height)
                        .arg(megabytes(least))
                        .arg(kMaxClaimedDecodeBytes >> 20);
        return false;
    }
    const qint64 picture = qint64(m_info.output_width) * m_info.output_height * pixelBytes;
    // The decoder's own buffers stay within what was counted here: beyond
    // it, it gives up ("Backing store not supported") rather than take more.
    m_info.mem->max_memory_to_use = long(coefficients + kDecoderWorkingBytes);
    return m_memory.hold(picture + coefficients, QSize(int(m_info.output_width), int(m_info.output_height)),
                         &m_refusal);
}

bool JpegSession::readPixels()
{
    const int width = int(m_info.output_width);
    const int height = int(m_info.output_height);
    m_image = QImage(width, height, imageFormat(m_info.out_color_space));
    if (m_image.isNull()) {
        m_refusal = QStringLiteral("there is not enough memory to decode its %1 x %2 pixels").arg(width).arg(height);
        return false;
    }
    const bool cmyk = m_info.out_color_space == JCS_CMYK;
    if (cmyk) {
        m_row.resize(qsizetype(width) * 4);
        // Print programs (those that write an Adobe marker) store ink
        // inverted, YCCK too once the decoder made it CMYK.
        m_toSrgb = CmykToSrgb(embeddedProfile(), m_info.saw_Adobe_marker);
    }
    while (m_info.output_scanline < m_info.output_height) {
        const int y = int(m_info.output_scanline);
        JSAMPROW row = cmyk ? reinterpret_cast<JSAMPROW>(m_row.data()) : m_image.scanLine(y);
        if (jpeg_read_scanlines(&m_info, &row, 1) != 1) {
            m_refusal = QStringLiteral("the file is cut off or damaged (its data ends at row %1 of %2)")
                            .arg(y)
                            .arg(height);
            return false;
        }
        if (cmyk) {
            m_toSrgb.convertRow(reinterpret_cast<const uchar *>(m_row.constData()),
                                reinterpret_cast<QRgb *>(m_image.scanLine(y)), width);
        }
    }
    return true;
}

} // namespace

bool looksLikeJpeg(const QByteArray &head)
{
    return head.startsWith("\xff\xd8");
}

DecodedPicture decodeJpeg(const QString &path, picture::SourceFile &file, const QSize &uprightTarget,
                          ConversionMemory &memory)
{
    JpegSession session(path, file, uprightTarget, memory);
    return session.decode();
}

} // namespace imaging
