#pragma once
// A picture collected row by row in the order a file stores them, each
// factor x factor block averaged into one pixel as the rows come, so that a
// large picture never stands whole in memory (the BMP and GIF readers).

#include <QImage>
#include <QRgb>
#include <QSize>

#include <cstring>
#include <utility>
#include <vector>

namespace imaging {

// The integer reduction while reading: the largest that still leaves at least
// twice the target in each direction, as the JPEG decoder's reduction does.
inline int readingReduction(qint64 width, qint64 height, const QSize &target)
{
    if (target.width() <= 0 || target.height() <= 0)
        return 1;
    const qint64 across = width / (2 * qint64(target.width()));
    const qint64 down = height / (2 * qint64(target.height()));
    return int(qBound(qint64(1), qMin(across, down), qint64(65536)));
}

// Collects the picture row by row in the order the file stores them and
// averages each factor x factor block into one pixel.
class ReducingCanvas {
public:
    ReducingCanvas(int width, int height, int factor, QImage::Format format)
        : m_width(width), m_height(height), m_factor(factor),
          m_image(int((qint64(width) + factor - 1) / factor), int((qint64(height) + factor - 1) / factor), format)
    {
        if (factor > 1)
            m_sums.assign(size_t(m_image.width()) * 4, 0);
    }

    bool isNull() const { return m_image.isNull(); }

    // Each row exactly once, rows in rising or falling order.
    void addRow(int y, const QRgb *row)
    {
        if (m_factor == 1) {
            std::memcpy(m_image.scanLine(y), row, size_t(m_width) * sizeof(QRgb));
            return;
        }
        const int block = y / m_factor;
        if (block != m_block) {
            flush();
            m_block = block;
        }
        quint64 *sums = m_sums.data();
        for (int x = 0; x < m_width; ++x) {
            quint64 *sum = sums + size_t(x / m_factor) * 4;
            sum[0] += qRed(row[x]);
            sum[1] += qGreen(row[x]);
            sum[2] += qBlue(row[x]);
            sum[3] += qAlpha(row[x]);
        }
    }

    QImage finish()
    {
        flush();
        return std::move(m_image);
    }

private:
    void flush()
    {
        if (m_block < 0)
            return;
        const qint64 rows = qMin<qint64>(m_factor, m_height - qint64(m_block) * m_factor);
        auto *out = reinterpret_cast<QRgb *>(m_image.scanLine(m_block));
        for (int x = 0; x < m_image.width(); ++x) {
            const qint64 columns = qMin<qint64>(m_factor, m_width - qint64(x) * m_factor);
            const quint64 count = quint64(rows * columns);
            quint64 *sum = m_sums.data() + size_t(x) * 4;
            auto mean = [count](quint64 total) { return int((total + count / 2) / count); };
            out[x] = qRgba(mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3]));
            sum[0] = sum[1] = sum[2] = sum[3] = 0;
        }
        m_block = -1;
    }

    const int m_width;
    const int m_height;
    const int m_factor;
    QImage m_image;
    std::vector<quint64> m_sums;
    int m_block = -1;
};

} // namespace imaging
