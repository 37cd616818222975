#include "ExactScaling.h"

#include <QColorSpace>

#include <zimg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <tuple>

namespace imaging {

namespace {

// zimg wants every line of its buffers on this boundary.
constexpr size_t kAlignment = 64;

size_t aligned(size_t bytes)
{
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

struct FreeAligned {
    void operator()(void *block) const { std::free(block); }
};
using AlignedBlock = std::unique_ptr<void, FreeAligned>;

AlignedBlock allocateAligned(size_t bytes)
{
    return AlignedBlock(std::aligned_alloc(kAlignment, aligned(std::max<size_t>(bytes, 1))));
}

struct GraphDeleter {
    void operator()(zimg_filter_graph *graph) const { zimg_filter_graph_free(graph); }
};

// The filter works on 16-bit linear light: sRGB's curve undone on the way in
// and put back on the way out. Sixteen bits keep the darkest sRGB steps
// apart (the first one is 20 units).
struct LightTables {
    std::array<quint16, 256> toLinear{};
    std::array<quint16, 65536> deepToLinear{}; // from sixteen-bit sRGB
    std::array<quint8, 65536> toSrgb{};
};

double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

const LightTables &lightTables()
{
    static const LightTables tables = [] {
        LightTables t;
        for (int i = 0; i < 256; ++i)
            t.toLinear[i] = quint16(std::lround(srgbToLinear(i / 255.0) * 65535.0));
        for (int i = 0; i < 65536; ++i)
            t.deepToLinear[i] = quint16(std::lround(srgbToLinear(i / 65535.0) * 65535.0));
        for (int i = 0; i < 65536; ++i)
            t.toSrgb[i] = quint8(std::lround(linearToSrgb(i / 65535.0) * 255.0));
        return t;
    }();
    return tables;
}

// A ring of lines per plane, as zimg reads and writes them.
class PlaneRing {
public:
    PlaneRing(int planes, int width, int height, unsigned buffering)
        : m_planes(planes)
        , m_stride(aligned(size_t(width) * sizeof(quint16)))
    {
        // A graph may ask for every line at once.
        const bool whole = buffering == ZIMG_BUFFER_MAX || buffering >= unsigned(height);
        m_mask = whole ? ZIMG_BUFFER_MAX : zimg_select_buffer_mask(buffering);
        m_lines = whole ? size_t(height) : size_t(m_mask) + 1;
        m_block = allocateAligned(m_stride * m_lines * size_t(planes));
    }
    bool isNull() const { return !m_block; }
    quint16 *line(int plane, unsigned i) const
    {
        const unsigned row = m_mask == ZIMG_BUFFER_MAX ? i : (i & m_mask);
        return reinterpret_cast<quint16 *>(static_cast<char *>(m_block.get())
                                           + (size_t(plane) * m_lines + row) * m_stride);
    }
    template<typename Buffer>
    Buffer buffer() const
    {
        Buffer b{};
        b.version = ZIMG_API_VERSION;
        for (int p = 0; p < m_planes; ++p) {
            b.plane[p].data = line(p, 0);
            b.plane[p].stride = ptrdiff_t(m_stride);
            b.plane[p].mask = m_mask;
        }
        return b;
    }

private:
    int m_planes;
    size_t m_stride;
    unsigned m_mask = 0;
    size_t m_lines = 0;
    AlignedBlock m_block;
};

struct Transfer {
    const QImage *source;
    QImage *target;
    const PlaneRing *in;
    const PlaneRing *out;
    const LightTables *tables;
    bool grey;
    bool deep; // the source has sixteen bits a channel (RGBX64)
    bool threeBytes; // the source is RGB888 (as libheif gives it)
};

// Fills line i of the input ring from the picture, columns left to right - 1.
int unpackLine(void *user, unsigned i, unsigned left, unsigned right)
{
    const Transfer &t = *static_cast<const Transfer *>(user);
    const quint16 *__restrict toLinear = t.tables->toLinear.data();
    if (t.grey) {
        const uchar *__restrict from = t.source->constScanLine(int(i));
        quint16 *__restrict grey = t.in->line(0, i);
        for (unsigned x = left; x < right; ++x)
            grey[x] = toLinear[from[x]];
        return 0;
    }
    quint16 *__restrict red = t.in->line(0, i);
    quint16 *__restrict green = t.in->line(1, i);
    quint16 *__restrict blue = t.in->line(2, i);
    if (t.deep) {
        const quint16 *__restrict deepToLinear = t.tables->deepToLinear.data();
        const QRgba64 *__restrict from = reinterpret_cast<const QRgba64 *>(t.source->constScanLine(int(i)));
        for (unsigned x = left; x < right; ++x) {
            red[x] = deepToLinear[from[x].red()];
            green[x] = deepToLinear[from[x].green()];
            blue[x] = deepToLinear[from[x].blue()];
        }
        return 0;
    }
    if (t.threeBytes) {
        const uchar *__restrict from = t.source->constScanLine(int(i));
        for (unsigned x = left; x < right; ++x) {
            red[x] = toLinear[from[3 * x]];
            green[x] = toLinear[from[3 * x + 1]];
            blue[x] = toLinear[from[3 * x + 2]];
        }
        return 0;
    }
    const QRgb *__restrict from = reinterpret_cast<const QRgb *>(t.source->constScanLine(int(i)));
    for (unsigned x = left; x < right; ++x) {
        const QRgb pixel = from[x];
        red[x] = toLinear[(pixel >> 16) & 0xff];
        green[x] = toLinear[(pixel >> 8) & 0xff];
        blue[x] = toLinear[pixel & 0xff];
    }
    return 0;
}

// Moves line i of the output ring into the result, columns left to right - 1.
int packLine(void *user, unsigned i, unsigned left, unsigned right)
{
    const Transfer &t = *static_cast<const Transfer *>(user);
    const quint8 *__restrict toSrgb = t.tables->toSrgb.data();
    if (t.grey) {
        uchar *__restrict to = t.target->scanLine(int(i));
        const quint16 *__restrict grey = t.out->line(0, i);
        for (unsigned x = left; x < right; ++x)
            to[x] = toSrgb[grey[x]];
        return 0;
    }
    QRgb *__restrict to = reinterpret_cast<QRgb *>(t.target->scanLine(int(i)));
    const quint16 *__restrict red = t.out->line(0, i);
    const quint16 *__restrict green = t.out->line(1, i);
    const quint16 *__restrict blue = t.out->line(2, i);
    for (unsigned x = left; x < right; ++x)
        to[x] = 0xff000000u | (QRgb(toSrgb[red[x]]) << 16) | (QRgb(toSrgb[green[x]]) << 8) | toSrgb[blue[x]];
    return 0;
}

zimg_image_format planarFormat(const QSize &size, bool grey)
{
    zimg_image_format format;
    zimg_image_format_default(&format, ZIMG_API_VERSION);
    format.width = unsigned(size.width());
    format.height = unsigned(size.height());
    format.pixel_type = ZIMG_PIXEL_WORD;
    format.depth = 16;
    format.pixel_range = ZIMG_RANGE_FULL;
    // Only the size changes: with the same colour description on both sides
    // zimg converts nothing.
    format.color_family = grey ? ZIMG_COLOR_GREY : ZIMG_COLOR_RGB;
    format.matrix_coefficients = grey ? ZIMG_MATRIX_UNSPECIFIED : ZIMG_MATRIX_RGB;
    return format;
}

// A filter graph with what it needs to run. zimg computes the filter's
// weights when it builds a graph, which costs about as much as the whole
// filtering of a photograph at our sizes; a graph is never changed after
// that, so pictures of the same size share one, on any thread.
struct Graph {
    std::unique_ptr<zimg_filter_graph, GraphDeleter> handle;
    size_t tmpBytes = 0;
    unsigned inputBuffering = 0;
    unsigned outputBuffering = 0;
};

std::shared_ptr<const Graph> buildGraph(const QSize &from, const QSize &to, bool grey)
{
    const zimg_image_format source = planarFormat(from, grey);
    const zimg_image_format target = planarFormat(to, grey);
    zimg_graph_builder_params params;
    zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
    params.resample_filter = ZIMG_RESIZE_LANCZOS;
    params.filter_param_a = 3; // lobes
    params.resample_filter_uv = ZIMG_RESIZE_LANCZOS; // not used for RGB or grey; set alike all the same
    params.filter_param_a_uv = 3;
    auto graph = std::make_shared<Graph>();
    graph->handle.reset(zimg_filter_graph_build(&source, &target, &params));
    if (!graph->handle || zimg_filter_graph_get_tmp_size(graph->handle.get(), &graph->tmpBytes)
        || zimg_filter_graph_get_input_buffering(graph->handle.get(), &graph->inputBuffering)
        || zimg_filter_graph_get_output_buffering(graph->handle.get(), &graph->outputBuffering))
        return nullptr;
    return graph;
}

// The graphs used last, most recent first: a batch of one camera's photos
// asks for the same one again and again.
class GraphCache {
public:
    std::shared_ptr<const Graph> graph(const QSize &from, const QSize &to, bool grey)
    {
        const Key key{from.width(), from.height(), to.width(), to.height(), grey};
        {
            std::lock_guard lock(m_mutex);
            if (std::shared_ptr<const Graph> kept = takeToFront(key))
                return kept;
        }
        // Built outside the lock: another thread's picture need not wait.
        std::shared_ptr<const Graph> built = buildGraph(from, to, grey);
        if (!built)
            return nullptr;
        std::lock_guard lock(m_mutex);
        // Another thread may have built the same one meanwhile: one entry a size.
        if (std::shared_ptr<const Graph> kept = takeToFront(key))
            return kept;
        m_entries.emplace_front(key, built);
        if (m_entries.size() > kKept)
            m_entries.pop_back();
        return built;
    }

private:
    using Key = std::tuple<int, int, int, int, bool>;

    // The graph kept for key, now the most recent; called with the mutex held.
    std::shared_ptr<const Graph> takeToFront(const Key &key)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->first == key) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return it->second;
            }
        }
        return nullptr;
    }

    // A graph holds its weights: 100 to 170 KB at photograph sizes. Eight
    // cover a folder of a few cameras' photos in both orientations; more
    // showed as memory growing over a long batch of mixed sizes.
    static constexpr size_t kKept = 8;
    std::mutex m_mutex;
    std::list<std::pair<Key, std::shared_ptr<const Graph>>> m_entries;
};

GraphCache &graphCache()
{
    static GraphCache cache;
    return cache;
}

} // namespace

QImage scaledExactly(const QImage &image, const QSize &size)
{
    if (image.isNull() || size.width() < 1 || size.height() < 1)
        return QImage();
    const bool written = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_Grayscale8;
    if (image.size() == size && written)
        return image;
    const bool grey = image.format() == QImage::Format_Grayscale8;
    // Sixteen bits a channel are filtered at their full precision.
    const bool deep = !grey && image.depth() == 64;
    // Read as they are where the filter can (a conversion would copy the
    // picture, on Qt's own threads when it is large).
    const bool threeBytes = image.format() == QImage::Format_RGB888;
    const bool asIs = grey || threeBytes || image.format() == QImage::Format_RGB32
                      || image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGBX64;
    const QImage source = asIs ? image : image.convertToFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    if (source.isNull())
        return QImage();

    const std::shared_ptr<const Graph> graph = graphCache().graph(source.size(), size, grey);
    if (!graph)
        return QImage();

    const int planes = grey ? 1 : 3;
    const PlaneRing in(planes, source.width(), source.height(), graph->inputBuffering);
    const PlaneRing out(planes, size.width(), size.height(), graph->outputBuffering);
    const AlignedBlock tmp = allocateAligned(graph->tmpBytes);
    QImage result(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (in.isNull() || out.isNull() || !tmp || result.isNull())
        return QImage();
    result.setColorSpace(image.colorSpace());

    Transfer transfer{&source, &result, &in, &out, &lightTables(), grey, deep, threeBytes};
    const auto inBuffer = in.buffer<zimg_image_buffer_const>();
    const auto outBuffer = out.buffer<zimg_image_buffer>();
    if (zimg_filter_graph_process(graph->handle.get(), &inBuffer, &outBuffer, tmp.get(), unpackLine, &transfer, packLine,
                                  &transfer))
        return QImage();
    return result;
}

} // namespace imaging
