#include "ExactScaling.h"

#include <QColorSpace>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <future>
#include <vector>

namespace {

double toLinear(double v)
{
    v /= 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double toSrgb(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return 255.0 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
}

double lanczos3(double x)
{
    x = std::abs(x);
    if (x < 1e-12)
        return 1.0;
    if (x >= 3.0)
        return 0.0;
    const double px = M_PI * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// One axis of the reference: samples scaled from in to out values, the
// kernel stretched by the ratio when reducing, the edge samples mirrored.
std::vector<double> resampled(const std::vector<double> &in, int out)
{
    const int n = int(in.size());
    const double ratio = double(n) / out;
    const double stretch = std::max(ratio, 1.0);
    std::vector<double> result(size_t(out), 0.0);
    for (int i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * ratio - 0.5;
        const int first = int(std::floor(centre - 3.0 * stretch)), last = int(std::ceil(centre + 3.0 * stretch));
        double sum = 0.0, weights = 0.0;
        for (int j = first; j <= last; ++j) {
            const double w = lanczos3((j - centre) / stretch);
            int k = j;
            while (k < 0 || k >= n)
                k = k < 0 ? -k - 1 : 2 * n - k - 1;
            sum += w * in[size_t(k)];
            weights += w;
        }
        result[size_t(i)] = sum / weights;
    }
    return result;
}

// A straightforward Lanczos-3 in linear light in double precision, one
// channel at a time, columns then rows, the values between the two passes
// clamped as an integer pipeline stores them.
QImage referenceScaled(const QImage &image, const QSize &size)
{
    const int w = image.width(), h = image.height();
    QImage result(size, QImage::Format_RGB32);
    for (int channel = 0; channel < 3; ++channel) {
        std::vector<std::vector<double>> columns;
        for (int x = 0; x < w; ++x) {
            std::vector<double> column(size_t(h), 0.0);
            for (int y = 0; y < h; ++y) {
                const QRgb p = image.pixel(x, y);
                column[size_t(y)] = toLinear(channel == 0 ? qRed(p) : channel == 1 ? qGreen(p) : qBlue(p));
            }
            columns.push_back(resampled(column, size.height()));
            for (double &v : columns.back())
                v = std::clamp(v, 0.0, 1.0);
        }
        for (int y = 0; y < size.height(); ++y) {
            std::vector<double> row(size_t(w), 0.0);
            for (int x = 0; x < w; ++x)
                row[size_t(x)] = columns[size_t(x)][size_t(y)];
            const std::vector<double> scaled = resampled(row, size.width());
            for (int x = 0; x < size.width(); ++x) {
                QRgb p = result.pixel(x, y);
                const int v = int(std::lround(toSrgb(scaled[size_t(x)])));
                p = channel == 0 ? qRgb(v, qGreen(p), qBlue(p))
                    : channel == 1 ? qRgb(qRed(p), v, qBlue(p))
                                   : qRgb(qRed(p), qGreen(p), v);
                result.setPixel(x, y, p);
            }
        }
    }
    return result;
}

int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// What shows a reduce's faults: a sharp diagonal edge between two colours,
// black and white lines one pixel wide (their mean is light grey in linear
// light, middle grey when averaged as stored), and stripes that swell from
// coarse to fine across the picture.
QImage edgeAndPattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            QRgb p;
            if (y < height / 3) {
                p = (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            } else if (y < 2 * height / 3) {
                const double phase = double(x) * x / (4.0 * width);
                const int v = int(std::lround(127.5 + 127.5 * std::cos(phase)));
                p = qRgb(v, v / 2, 255 - v);
            } else {
                p = x * 2 < y * 3 - width / 2 ? qRgb(230, 40, 20) : qRgb(20, 60, 200);
            }
            image.setPixel(x, y, p);
        }
    }
    return image;
}

} // namespace

class TestExactScaling : public QObject {
    Q_OBJECT

private slots:
    // The reduce agrees with the reference within rounding; Qt's area
    // averaging (the reduce used before) misses it by far.
    void reducesLikeTheReference_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::newRow("3x") << QSize(330, 330) << QSize(110, 110);
        QTest::newRow("4.7x") << QSize(470, 329) << QSize(100, 70);
        QTest::newRow("8x") << QSize(640, 480) << QSize(80, 60);
        QTest::newRow("11x, the sides unlike") << QSize(880, 451) << QSize(80, 41);
    }
    void reducesLikeTheReference()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        const QImage picture = edgeAndPattern(source.width(), source.height());
        const QImage reduced = imaging::scaledExactly(picture, target);
        QCOMPARE(reduced.size(), target);
        QCOMPARE(reduced.format(), QImage::Format_RGB32);
        QCOMPARE_LE(largestDifference(reduced, referenceScaled(picture, target)), 3);
    }

    // A frame one pixel wide along the border keeps its weight: the edge
    // pixels are mirrored outwards, so the border neither fades towards
    // black (an edge read as black) nor gets darker or lighter from weights
    // that do not add up to one. The ring that Lanczos leaves beside any hard
    // line (in linear light, a darker band inside a light frame) is the
    // reference's too; the edge adds nothing to it.
    void keepsAOnePixelFrameWithoutHalo_data()
    {
        QTest::addColumn<QRgb>("frame");
        QTest::addColumn<QRgb>("inside");
        QTest::addColumn<QSize>("target");
        QTest::newRow("white on grey, 3x") << qRgb(255, 255, 255) << qRgb(90, 90, 90) << QSize(100, 70);
        QTest::newRow("black on light, 3x") << qRgb(0, 0, 0) << qRgb(200, 200, 200) << QSize(100, 70);
        QTest::newRow("white on grey, 7.5x") << qRgb(255, 255, 255) << qRgb(90, 90, 90) << QSize(40, 28);
    }
    void keepsAOnePixelFrameWithoutHalo()
    {
        QFETCH(QRgb, frame);
        QFETCH(QRgb, inside);
        QFETCH(QSize, target);
        QImage picture(300, 210, QImage::Format_RGB32);
        picture.fill(frame);
        QPainter(&picture).fillRect(picture.rect().adjusted(1, 1, -1, -1), QColor(inside));
        const QImage reduced = imaging::scaledExactly(picture, target);
        QCOMPARE(reduced.size(), target);

        const int frameGrey = qGreen(frame), insideGrey = qGreen(inside);
        const int right = target.width() - 1, bottom = target.height() - 1;
        const QList<QPoint> borderMiddles{{right / 2, 0}, {right / 2, bottom}, {0, bottom / 2}, {right, bottom / 2}};
        const int border = qGreen(reduced.pixel(borderMiddles.first()));
        QVERIFY2((border - insideGrey) * (frameGrey - insideGrey) > 0
                     && std::abs(border - insideGrey) >= std::abs(frameGrey - insideGrey) / 8,
                 qPrintable(QString("the border (%1) lost the frame").arg(border)));
        for (const QPoint &at : borderMiddles)
            QVERIFY(std::abs(qGreen(reduced.pixel(at)) - border) <= 1);
        QCOMPARE(qGreen(reduced.pixel(right / 2, bottom / 2)), insideGrey);
        QCOMPARE_LE(largestDifference(reduced, referenceScaled(picture, target)), 3);
    }

    // Whatever the proportions, the size asked and a flat colour kept flat
    // (weights that do not add up to one show as a colour drift).
    void keepsExactSizesAndFlatColour_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<bool>("grey");
        QTest::newRow("wide to one row") << QSize(2000, 3) << QSize(500, 1) << false;
        QTest::newRow("tall to one column") << QSize(3, 2000) << QSize(1, 500) << false;
        QTest::newRow("picture to one pixel") << QSize(640, 480) << QSize(1, 1) << false;
        QTest::newRow("one pixel to a row") << QSize(1, 1) << QSize(700, 1) << false;
        QTest::newRow("one row to a column") << QSize(900, 1) << QSize(1, 900) << false;
        QTest::newRow("one column enlarged") << QSize(1, 40) << QSize(3, 4000) << false;
        QTest::newRow("enlarged unevenly") << QSize(7, 5) << QSize(500, 333) << false;
        QTest::newRow("grey to one row") << QSize(1000, 30) << QSize(500, 1) << true;
        QTest::newRow("grey enlarged") << QSize(20, 30) << QSize(41, 600) << true;
    }
    void keepsExactSizesAndFlatColour()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QFETCH(bool, grey);
        QImage picture(source, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        picture.fill(grey ? QColor(77, 77, 77) : QColor(200, 30, 90));
        picture.setColorSpace(QColorSpace::AdobeRgb);
        const QImage scaled = imaging::scaledExactly(picture, target);
        QCOMPARE(scaled.size(), target);
        QCOMPARE(scaled.format(), picture.format());
        QCOMPARE(scaled.colorSpace(), picture.colorSpace());
        QImage flat(target, picture.format());
        flat.fill(picture.pixelColor(0, 0));
        QCOMPARE(largestDifference(scaled, flat), 0);
    }

    // Pictures of one size share the filter, also on several threads at
    // once, and sizes that came and went give what they gave the first time:
    // every result is the one a picture gets when it is scaled alone.
    void sameResultWhateverCameBefore()
    {
        const QImage picture = edgeAndPattern(330, 250);
        QList<QSize> targets;
        for (int width = 20; width < 420; width += 10) // more sizes than are kept
            targets.append(QSize(width, width * 3 / 4));
        QList<QImage> first;
        for (const QSize &target : targets)
            first.append(imaging::scaledExactly(picture, target));

        std::vector<std::future<QImage>> atOnce;
        for (int i = 0; i < 4; ++i)
            atOnce.push_back(std::async(std::launch::async, [&] { return imaging::scaledExactly(picture, targets.first()); }));
        for (std::future<QImage> &result : atOnce)
            QCOMPARE(result.get(), first.first());
        for (int i = int(targets.size()) - 1; i >= 0; --i)
            QCOMPARE(imaging::scaledExactly(picture, targets.at(i)), first.at(i));
    }
};

QTEST_GUILESS_MAIN(TestExactScaling)
#include "tst_exactscaling.moc"
