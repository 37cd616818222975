/*
 * Decodes the first frame of a WebP file into an upright picture together with its EXIF, XMP and
 * ICC profile. The file's header is checked first, then the canvas size against memory, and then
 * the first frame is taken from the demuxer. A frame that covers the whole canvas is decoded
 * straight to a reduced size; any other frame is decoded whole and drawn onto a white canvas.
 * Memory for the decode and every copy is reserved before libwebp runs. The two small holder types
 * free libwebp's iterator and decode buffer on every return path.
 */
#include "FormatDecoders.h"

#include "ConversionMemory.h"
#include "FormatHeaders.h"
#include "JpegHeader.h"
#include "Refusal.h"
#include "SourceFile.h"
#include "Upright.h"
#include "XmpMetadata.h"

#include <QPainter>

#include <webp/decode.h>
#include <webp/demux.h>

namespace imaging {

namespace {

// Holds the demux iterator so that it is released whichever refusal ends decodeWebp.
struct FrameIterator {
    WebPIterator frame{};
    ~FrameIterator() { WebPDemuxReleaseIterator(&frame); }
};

// Owns libwebp's decode buffer; the destructor covers every early return that follows WebPDecode.
struct DecoderOutput {
    WebPDecoderConfig config{};
    ~DecoderOutput() { WebPFreeDecBuffer(&config.output); }
};

// Turns a libwebp status into the refusal's sentence; any status other than the two named ones is
// reported with its number.
QString webpDamage(VP8StatusCode status)
{
    if (status == VP8_STATUS_NOT_ENOUGH_DATA)
        return cutOffBeforePixelData();
    if (status == VP8_STATUS_OUT_OF_MEMORY)
        return QStringLiteral("there is not enough memory to decode it");
    return QStringLiteral("the picture's data is damaged (libwebp's status %1)").arg(int(status));
}

} // namespace

DecodedPicture decodeWebp(const QString &path, picture::SourceFile &file, const QSize &uprightTarget,
                          ConversionMemory &memory)
{
    picture::WebpFile webp(file);
    if (!webp.problem().isEmpty())
        return refusal(path, webp.problem());
    const QSize canvas = webp.storedSize();
    if (!fitsInMemory(canvas.width(), canvas.height()))
        return refusal(path, tooLargeForMemory(canvas.width(), canvas.height()));

    FrameIterator first;
    // The demuxer numbers frames from 1. A frame it cannot give, or one whose bytes stop early, is
    // refused as cut off.
    if (!WebPDemuxGetFrame(webp.demuxer(), 1, &first.frame) || !first.frame.complete)
        return refusal(path, cutOffBeforePixelData());
    const WebPIterator &frame = first.frame;
    // A still picture fills the canvas and is reduced while it is decoded;
    // an animation's first frame is drawn at its place on a white canvas.
    const bool fills = frame.x_offset == 0 && frame.y_offset == 0 && frame.width == canvas.width()
                       && frame.height == canvas.height();
    QSize decoded(frame.width, frame.height);
    if (fills) {
        // The target is given for the upright result, so for an orientation that turns sideways it
        // is transposed to match the stored layout.
        const QSize wantedStored = picture::turnsSideways(webp.orientation()) ? uprightTarget.transposed() : uprightTarget;
        const int denominator = uprightTarget.isEmpty() ? 1 : reductionDenominator(canvas, wantedStored);
        // Rounds up so no edge pixel is lost. For example, a canvas of 4000x3000 with denominator
        // 3 decodes to 1334x1000. With no target the denominator is 1 and the size is unchanged.
        decoded = QSize((canvas.width() + denominator - 1) / denominator, (canvas.height() + denominator - 1) / denominator);
    }

    DecoderOutput output;
    if (!WebPInitDecoderConfig(&output.config))
        return refusal(path, QStringLiteral("libwebp cannot be used"));
    // Reads the bitstream's features into config.input and rejects a damaged fragment before any
    // memory is reserved.
    const VP8StatusCode features = WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &output.config.input);
    if (features != VP8_STATUS_OK)
        return refusal(path, webpDamage(features));
    // A lossless picture is decoded whole before it is reduced; the result,
    // its copy on white and its upright copy come on top.
    const qint64 full = qint64(frame.width) * frame.height * 4;
    const qint64 result = qint64(decoded.width()) * decoded.height() * 4;
    const qint64 canvasBytes = fills ? 0 : qint64(canvas.width()) * canvas.height() * 4;
    const QSize held = fills ? decoded : canvas;
    // Example: a 1000x800 frame reduced to 500x400 holds 3,200,000 + 3 x 800,000 bytes. A hold
    // that fails without giving a reason yields an empty DecodedPicture instead of a refusal.
    if (QString why; !memory.hold(full + 3 * qMax(result, canvasBytes), held, &why))
        return why.isEmpty() ? DecodedPicture() : refusal(path, why);

    // Premultiplied, as libwebp's reduction blends neighbours correctly only so.
    output.config.output.colorspace = MODE_rgbA;
    // Scaling is switched on only for a reduced still picture; a frame that does not fill the
    // canvas keeps its own size here.
    if (decoded != QSize(frame.width, frame.height)) {
        output.config.options.use_scaling = 1;
        output.config.options.scaled_width = decoded.width();
        output.config.options.scaled_height = decoded.height();
    }
    const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &output.config);
    if (status != VP8_STATUS_OK)
        return refusal(path, webpDamage(status));
    const WebPRGBABuffer &rgba = output.config.output.u.RGBA;
    // The view wraps libwebp's buffer without copying it, so it must be copied or drawn before
    // that buffer is freed.
    const QImage view(rgba.rgba, output.config.output.width, output.config.output.height, rgba.stride,
                      QImage::Format_RGBA8888_Premultiplied);
    QImage image;
    if (fills) {
        image = view.copy();
    } else {
        // The canvas stays at full size, with no reduction. Drawing the premultiplied frame over
        // white blends any transparent pixels against white.
        image = QImage(canvas, QImage::Format_RGB32);
        if (!image.isNull()) {
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.drawImage(frame.x_offset, frame.y_offset, view);
        }
    }
    // Frees the decoded pixels before the upright copy is made, so the two are never held at once.
    WebPFreeDecBuffer(&output.config.output);
    if (image.isNull())
        return refusal(path, QStringLiteral("there is not enough memory to decode it"));

    DecodedPicture picture;
    picture.image = upright(image, webp.orientation());
    // Drops the unturned picture at once, since only the upright one is returned.
    image = QImage();
    if (picture.image.isNull())
        return refusal(path, QStringLiteral("there is not enough memory to turn it upright"));
    picture.exif = webp.exif();
    // The chunk is prefixed with the XMP signature and its zero byte, so that it has the form
    // isXmpPayload expects of a JPEG APP1 payload.
    if (const QByteArray xmp = webp.chunk("XMP "); !xmp.isEmpty())
        picture.xmp = QByteArray(kXmpSignature, sizeof kXmpSignature) + xmp;
    picture.iccProfile = webp.chunk("ICCP");
    return picture;
}

} // namespace imaging
