#include "GifDecoder.h"

#include "ConversionMemory.h"
#include "PictureHeaders.h"
#include "ReducingCanvas.h"
#include "Refusal.h"
#include "SourceFile.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace imaging {

namespace {

// Extensions (comments, application data, XMP) before the first frame take
// a few kilobytes; more than this is not a picture's.
constexpr qint64 kMaxBytesBeforeFrame = qint64(16) << 20;

// The file as giflib reads it: from the descriptor, in order, never past a
// limit counted from the start of the file.
struct GifInput {
    picture::SourceFile *file = nullptr;
    qint64 offset = 0;
    qint64 limit = 0;
    bool reachedLimit = false;
    bool reachedEnd = false;

    static int read(GifFileType *gif, GifByteType *into, int count)
    {
        auto *self = static_cast<GifInput *>(gif->UserData);
        const qint64 room = qMin<qint64>(count, self->limit - self->offset);
        if (room < count)
            self->reachedLimit = true;
        const qint64 got = room > 0 ? self->file->readAt(self->offset, reinterpret_cast<char *>(into), room) : 0;
        if (got < 0)
            return 0;
        if (got < room)
            self->reachedEnd = true;
        self->offset += got;
        return int(got);
    }
};

struct GifClose {
    void operator()(GifFileType *gif) const { DGifCloseFile(gif, nullptr); }
};
using GifPtr = std::unique_ptr<GifFileType, GifClose>;

// The canvas rows of the frame's rows in the order they are stored.
std::vector<int> storedRowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(size_t(height));
    if (!interlaced) {
        for (int row = 0; row < height; ++row)
            rows.push_back(row);
        return rows;
    }
    // Four passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int row = kStart[pass]; row < height; row += kStep[pass])
            rows.push_back(row);
    }
    return rows;
}

class GifSession {
public:
    GifSession(const QString &path, picture::SourceFile &file, const QSize &target, ConversionMemory &memory)
        : m_path(path), m_target(target), m_memory(memory)
    {
        m_input.file = &file;
    }

    DecodedPicture decode(const QByteArray &head);

private:
    DecodedPicture failure(const QString &whenNotCut);
    DecodedPicture decodeFrame(const picture::GifScreen &screen, int transparent);
    // The code size of the frame's data, read ahead of giflib, which refuses
    // a wrong one with no reason of its own.
    QString codeSizeProblem(qint64 descriptorAt);

    const QString &m_path;
    const QSize m_target;
    ConversionMemory &m_memory;
    GifInput m_input;
    GifPtr m_gif;
};

DecodedPicture GifSession::failure(const QString &whenNotCut)
{
    if (!m_input.file->error().isEmpty())
        return refusal(m_path, m_input.file->error());
    if (m_input.reachedLimit)
        return refusal(m_path, QStringLiteral("it holds more data than a picture of its size can need"));
    if (m_input.reachedEnd)
        return refusal(m_path, cutOffBeforePixelData());
    return refusal(m_path, whenNotCut);
}

QString GifSession::codeSizeProblem(qint64 descriptorAt)
{
    char flags = 0;
    if (m_input.file->readAt(descriptorAt + 8, &flags, 1) != 1)
        return QString(); // giflib finds the file cut off
    const qint64 table = (quint8(flags) & 0x80) ? 3 * (qint64(1) << ((quint8(flags) & 0x07) + 1)) : 0;
    char codeSize = 0;
    if (m_input.file->readAt(descriptorAt + 9 + table, &codeSize, 1) != 1)
        return QString();
    if (codeSize < 1 || codeSize > 8) {
        return QStringLiteral("the picture's data is damaged (its code size of %1 bits is not one a GIF can have, "
                              "1 to 8)")
            .arg(int(quint8(codeSize)));
    }
    return QString();
}

DecodedPicture GifSession::decode(const QByteArray &head)
{
    const picture::GifScreen screen = picture::readGifScreen(head);
    if (!screen.problem.isEmpty())
        return refusal(m_path, screen.problem);
    if (!fitsInMemory(screen.width, screen.height))
        return refusal(m_path, tooLargeForMemory(screen.width, screen.height));

    m_input.limit = 13 + 3 * 256 + kMaxBytesBeforeFrame;
    int error = 0;
    m_gif.reset(DGifOpen(&m_input, GifInput::read, &error));
    if (!m_gif)
        return failure(QStringLiteral("its header cannot be read (%1)").arg(QLatin1String(GifErrorString(error))));

    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(m_gif.get(), &record) == GIF_ERROR)
            return failure(QStringLiteral("the picture's data is damaged"));
        switch (record) {
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(m_gif.get(), &code, &block) == GIF_ERROR)
                return failure(QStringLiteral("the picture's data is damaged"));
            // The graphic control extension before the frame names its transparent colour.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(m_gif.get(), &block) == GIF_ERROR)
                    return failure(QStringLiteral("the picture's data is damaged"));
            }
            break;
        }
        case IMAGE_DESC_RECORD_TYPE: {
            if (const QString problem = codeSizeProblem(m_input.offset); !problem.isEmpty())
                return refusal(m_path, problem);
            if (DGifGetImageDesc(m_gif.get()) == GIF_ERROR)
                return failure(QStringLiteral("the picture's data is damaged"));
            return decodeFrame(screen, transparent);
        }
        case TERMINATE_RECORD_TYPE: return refusal(m_path, QStringLiteral("it holds no picture"));
        default: return failure(QStringLiteral("the picture's data is damaged"));
        }
    }
}

DecodedPicture GifSession::decodeFrame(const picture::GifScreen &screen, int transparent)
{
    // The first frame; any later ones are the animation's and are left out.
    const GifImageDesc &frame = m_gif->Image;
    const ColorMapObject *table = frame.ColorMap ? frame.ColorMap : m_gif->SColorMap;
    if (!table)
        return refusal(m_path, QStringLiteral("it has no colour table"));
    const int width = frame.Width, height = frame.Height;
    if (!fitsInMemory(width, 1) || !fitsInMemory(width, height))
        return refusal(m_path, tooLargeForMemory(width, height));
    // The frame's data: at most about a code (12 bits) a pixel, in blocks of 255 bytes.
    m_input.limit = m_input.offset + 2 * qint64(width) * height + 64 * 1024;

    std::array<QRgb, 256> colours{};
    colours.fill(qRgb(0, 0, 0)); // entries past the table are black
    for (int i = 0; i < table->ColorCount && i < 256; ++i) {
        const GifColorType &entry = table->Colors[i];
        colours[size_t(i)] = qRgb(entry.Red, entry.Green, entry.Blue);
    }

    // The canvas is averaged down while it is drawn, to no less than twice
    // the size asked, so a small file claiming a huge screen holds little.
    // An interlaced frame's rows come out of order and are drawn whole.
    const int factor = frame.Interlace ? 1 : readingReduction(screen.width, screen.height, m_target);
    const qint64 reducedWidth = (qint64(screen.width) + factor - 1) / factor;
    const qint64 reducedHeight = (qint64(screen.height) + factor - 1) / factor;
    const QSize reduced{int(reducedWidth), int(reducedHeight)};
    if (QString why; !m_memory.hold(reducedWidth * reducedHeight * 4 + qint64(screen.width) * 4 + width, reduced, &why))
        return why.isEmpty() ? DecodedPicture() : refusal(m_path, why);
    ReducingCanvas canvas(screen.width, screen.height, factor, QImage::Format_RGB32);
    if (canvas.isNull())
        return refusal(m_path, tooLargeForMemory(screen.width, screen.height));
    // Deliberate: white, not the GIF's background colour, wherever the
    // frame leaves the screen uncovered or is transparent, as a viewer
    // shows it on a page.
    const QRgb white = qRgb(255, 255, 255);
    std::vector<QRgb> out(size_t(screen.width), white);
    std::vector<GifPixelType> line(size_t(width) + 1, 0);
    const auto drawRow = [&](qint64 y) {
        for (int x = 0; x < screen.width; ++x) {
            const qint64 inFrame = qint64(x) - frame.Left;
            const bool drawn = inFrame >= 0 && inFrame < width && line[size_t(inFrame)] != transparent;
            out[size_t(x)] = drawn ? colours[line[size_t(inFrame)]] : white;
        }
        canvas.addRow(int(y), out.data());
    };
    const auto lineFailure = [&](qint64 stored) {
        return failure(QStringLiteral("the picture's data ends in row %1 of its %2").arg(stored + 1).arg(height));
    };
    if (!frame.Interlace) {
        // Canvas rows top to bottom; the frame's rows are read as they are
        // reached, and none past the screen's last row.
        const std::vector<QRgb> blank(size_t(screen.width), white);
        for (qint64 y = 0; y < screen.height; ++y) {
            const qint64 stored = y - frame.Top;
            if (stored < 0 || stored >= height) {
                canvas.addRow(int(y), blank.data());
                continue;
            }
            if (DGifGetLine(m_gif.get(), line.data(), width) == GIF_ERROR)
                return lineFailure(stored);
            drawRow(y);
        }
        // The frame's rows below the screen are not drawn, but read all the
        // same: damage there is damage to the file.
        for (qint64 stored = qMax<qint64>(0, qint64(screen.height) - frame.Top); stored < height; ++stored) {
            if (DGifGetLine(m_gif.get(), line.data(), width) == GIF_ERROR)
                return lineFailure(stored);
        }
        return {canvas.finish(), QString()};
    }
    // Each canvas row is written once, when its frame row is decoded (or at
    // the end, if the frame does not cover it).
    std::vector<bool> covered(size_t(screen.height), false);
    const std::vector<int> rows = storedRowOrder(height, frame.Interlace);
    for (size_t stored = 0; stored < rows.size(); ++stored) {
        if (DGifGetLine(m_gif.get(), line.data(), width) == GIF_ERROR)
            return lineFailure(qint64(stored));
        const qint64 y = qint64(frame.Top) + rows[stored];
        if (y >= screen.height)
            continue;
        drawRow(y);
        covered[size_t(y)] = true;
    }
    const std::vector<QRgb> blank(size_t(screen.width), white);
    for (int y = 0; y < screen.height; ++y) {
        if (!covered[size_t(y)])
            canvas.addRow(y, blank.data());
    }
    return {canvas.finish(), QString()};
}

} // namespace

DecodedPicture decodeGif(const QString &path, picture::SourceFile &file, const QByteArray &head, const QSize &target,
                         ConversionMemory &memory)
{
    GifSession session(path, file, target, memory);
    return session.decode(head);
}

} // namespace imaging
