#include "FitToBytes.h"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

struct Encoded {
    QByteArray bytes;
    QString error;
    bool fits(qint64 limit) const { return error.isEmpty() && bytes.size() <= limit; }
};

class Search {
public:
    explicit Search(const FitRequest &request) : m_request(request) {}

    Encoded encode(const QImage &image, int quality, bool counted = true)
    {
        if (counted)
            ++m_encodes;
        Encoded result;
        result.bytes = encodeJpeg(image, quality, m_request.metadataFor(image.size()), &result.error);
        return result;
    }

    int encodes() const { return m_encodes; }

private:
    const FitRequest &m_request;
    int m_encodes = 0;
};

// The highest quality in (fits, fails) whose file fits, by halving: fits
// is known to fit (or lies below every quality tried), fails is known not to.
// Returns fits when none between does; best holds the fitting file found (or
// the encoder's error), *failedBytes the size at the lowest quality that did
// not fit.
int highestFitting(Search &search, const QImage &image, int fits, int fails, qint64 limit, Encoded &best,
                   qint64 *failedBytes)
{
    while (fails - fits > 1) {
        const int middle = fits + (fails - fits) / 2;
        Encoded tried = search.encode(image, middle);
        if (!tried.error.isEmpty()) {
            best = std::move(tried);
            return fits;
        }
        if (tried.fits(limit)) {
            fits = middle;
            best = std::move(tried);
        } else {
            fails = middle;
            *failedBytes = tried.bytes.size();
        }
    }
    return fits;
}

QSize scaledBy(const QSize &size, double factor)
{
    return QSize(std::max(1, int(std::lround(size.width() * factor))),
                 std::max(1, int(std::lround(size.height() * factor))));
}

} // namespace

QString byteCountText(qint64 bytes)
{
    if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

Fitted fitToBytes(const QImage &scaled, const FitRequest &request)
{
    Fitted fitted;
    const qint64 limit = request.maxBytes;
    const int highest = std::clamp(request.highestQuality, 0, 100);
    const int floor = std::min(kFloorQuality, highest);
    Search search(request);
    const auto done = [&fitted, &search](Encoded encoded, const QImage &image, int quality) {
        fitted.encodes = search.encodes();
        if (!encoded.error.isEmpty()) {
            fitted.error = encoded.error;
            return fitted;
        }
        fitted.bytes = std::move(encoded.bytes);
        fitted.size = image.size();
        fitted.quality = quality;
        return fitted;
    };

    // What no size can get under: the metadata and the file's own tables,
    // around one pixel. Two tiny encodes, so a hopeless limit costs nothing.
    const QImage pixel = scaled.copy(0, 0, 1, 1);
    const Encoded smallest = search.encode(pixel, floor, false);
    if (!smallest.error.isEmpty())
        return done(smallest, pixel, floor);
    if (!smallest.fits(limit)) {
        Encoded bare;
        bare.bytes = encodeJpeg(pixel, floor, JpegMetadata(), &bare.error);
        const qint64 metadata = smallest.bytes.size() - bare.bytes.size();
        if (metadata > 0 && bare.fits(limit))
            fitted.error = QStringLiteral("its metadata alone takes %1 bytes, more than the limit leaves").arg(metadata);
        else
            fitted.error = QStringLiteral("even one pixel of it takes %1 bytes").arg(smallest.bytes.size());
        return fitted;
    }

    // At the size asked: the quality asked, else the highest that fits.
    Encoded first = search.encode(scaled, highest);
    if (first.fits(limit) || !first.error.isEmpty())
        return done(std::move(first), scaled, highest);
    Encoded best;
    // Ending below the floor, the search tried the floor last and it failed.
    qint64 atFloor = first.bytes.size();
    const int quality = highestFitting(search, scaled, floor - 1, highest, limit, best, &atFloor);
    if (!best.error.isEmpty() || quality >= floor)
        return done(std::move(best), scaled, quality);

    // Not even the floor fits: smaller, from the source. The size of a file
    // grows about as its pixels do, beyond what one pixel takes; each step
    // aims a little under the limit and takes at least a fifth off.
    const qint64 fixed = smallest.bytes.size();
    QImage image = scaled;
    for (int step = 0; step < kMostShrinkSteps; ++step) {
        const double share = double(limit - fixed) / double(std::max<qint64>(1, atFloor - fixed));
        const double factor = std::clamp(std::sqrt(std::max(0.0, share)) * 0.95, 0.05, 0.8);
        const QSize smaller = scaledBy(image.size(), factor);
        if (smaller == image.size())
            break;
        Rescaled rescaled = request.rescale(smaller);
        if (!rescaled.error.isEmpty()) {
            fitted.encodes = search.encodes();
            fitted.error = rescaled.error;
            fitted.errorIsSentence = true;
            return fitted;
        }
        image = std::move(rescaled.image);
        Encoded lowest = search.encode(image, floor);
        if (!lowest.error.isEmpty())
            return done(std::move(lowest), image, floor);
        if (lowest.fits(limit)) {
            Encoded higher;
            qint64 unused = 0;
            const int chosen = highestFitting(search, image, floor, highest + 1, limit, higher, &unused);
            if (!higher.error.isEmpty())
                return done(std::move(higher), image, chosen);
            return done(chosen == floor ? std::move(lowest) : std::move(higher), image, chosen);
        }
        atFloor = lowest.bytes.size();
    }
    fitted.encodes = search.encodes();
    fitted.error = QStringLiteral("it does not fit even at %1 x %2 pixels and quality %3")
                       .arg(image.width())
                       .arg(image.height())
                       .arg(floor);
    return fitted;
}

} // namespace imaging
