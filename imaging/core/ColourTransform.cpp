#include "ColourTransform.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>

#include <algorithm>

#include <lcms2.h>

namespace imaging {

namespace {

// Relative colorimetric with black point compensation, as print programs
// make print pictures by default: paper white becomes white, the press's
// deepest black black, and the colours between keep their measured values
// where sRGB can show them. (Photographs made into print pictures this way
// come back at 36.7 dB, 31.6 dB read perceptually; made perceptually they
// come back at 28.8 dB, 31.4 dB read perceptually: bench/cmyk.sh.)
constexpr cmsUInt32Number kIntent = INTENT_RELATIVE_COLORIMETRIC;
// Without lcms2's cache of the last pixel a transform may be shared by threads.
constexpr cmsUInt32Number kTransformFlags = cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION;
// QImage::Format_RGB32 in memory order; lcms2 leaves the fourth byte alone.
constexpr cmsUInt32Number kRgb32Format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TYPE_BGRA_8 : TYPE_ARGB_8;
// A batch rarely meets more than one or two profiles; each transform holds
// its tables, under a megabyte.
constexpr qsizetype kCachedTransforms = 4;
// Press profiles take a few hundred kilobytes; this is only against reading
// something else by mistake.
constexpr qint64 kMaxPressProfileBytes = qint64(16) << 20;

struct ProfileCloser {
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

bool describesDevice(cmsHPROFILE profile)
{
    switch (cmsGetDeviceClass(profile)) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigColorSpaceClass:
        return true;
    default:
        return false; // links, abstract and named colour profiles convert nothing into sRGB
    }
}

const QByteArray &pressProfile()
{
    static const QByteArray bytes = [] {
        // Only a regular file: opening anything else (a FIFO) could block.
        QFile file(pressProfilePath());
        if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxPressProfileBytes)
            return QByteArray();
        return file.read(kMaxPressProfileBytes);
    }();
    return bytes;
}

// Ink taken as perfect filters: used only where no profile can be had.
void convertByFormula(const uchar *ink, QRgb *out, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, ink += 4) {
        int c = ink[0], m = ink[1], y = ink[2], k = ink[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

} // namespace

struct CmykToSrgb::Transform {
    explicit Transform(cmsHTRANSFORM handle)
        : handle(handle)
    {
    }
    ~Transform() { cmsDeleteTransform(handle); }
    Transform(const Transform &) = delete;
    Transform &operator=(const Transform &) = delete;

    const cmsHTRANSFORM handle;
};

namespace {

std::shared_ptr<const CmykToSrgb::Transform> buildTransform(const QByteArray &icc, bool inverted)
{
    if (profileSpace(icc) != ProfileSpace::Cmyk)
        return nullptr;
    const Profile cmyk(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
    if (!cmyk || cmsGetColorSpace(cmyk.get()) != cmsSigCmykData || !describesDevice(cmyk.get()))
        return nullptr;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return nullptr;
    cmsHTRANSFORM handle = cmsCreateTransform(cmyk.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.get(),
                                              kRgb32Format, kIntent, kTransformFlags);
    if (!handle)
        return nullptr;
    return std::make_shared<const CmykToSrgb::Transform>(handle);
}

// The transforms last used, most recent first, known by a digest of their
// profile so that no profile's bytes are held.
class TransformCache {
public:
    std::shared_ptr<const CmykToSrgb::Transform> get(const QByteArray &icc, bool inverted)
    {
        const QByteArray key = QCryptographicHash::hash(icc, QCryptographicHash::Sha256) + char(inverted);
        {
            QMutexLocker lock(&m_mutex);
            if (auto found = find(key); found != m_entries.end()) {
                std::rotate(m_entries.begin(), found, found + 1);
                return m_entries.front().transform;
            }
        }
        // Built outside the lock: it takes tens of milliseconds, and other
        // threads may want other transforms meanwhile.
        std::shared_ptr<const CmykToSrgb::Transform> built = buildTransform(icc, inverted);
        if (!built)
            return nullptr;
        QMutexLocker lock(&m_mutex);
        if (auto found = find(key); found != m_entries.end())
            return found->transform; // another thread built it too
        m_entries.prepend(Entry{key, built});
        if (m_entries.size() > kCachedTransforms)
            m_entries.removeLast();
        return built;
    }

private:
    struct Entry {
        QByteArray key;
        std::shared_ptr<const CmykToSrgb::Transform> transform;
    };

    QList<Entry>::iterator find(const QByteArray &key)
    {
        return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.key == key; });
    }

    QMutex m_mutex;
    QList<Entry> m_entries;
};

TransformCache &transformCache()
{
    static TransformCache cache;
    return cache;
}

} // namespace

ProfileSpace profileSpace(const QByteArray &icc)
{
    // The header is 128 bytes; the colour space stands at 16, the file
    // signature "acsp" at 36.
    if (icc.size() < 128 || icc.mid(36, 4) != "acsp")
        return ProfileSpace::Invalid;
    const QByteArray space = icc.mid(16, 4);
    if (space == "GRAY")
        return ProfileSpace::Grey;
    if (space == "RGB ")
        return ProfileSpace::Rgb;
    if (space == "CMYK")
        return ProfileSpace::Cmyk;
    return ProfileSpace::Other;
}

namespace {

// The creation date field of an ICC profile's header: year, month, day, hour,
// minute and second, each two bytes, big-endian.
constexpr qsizetype kProfileDateOffset = 24;
constexpr qsizetype kProfileDateEnd = kProfileDateOffset + 12;
// 2026-01-01 00:00:00, the date of the profile we write.
const QByteArray kProfileDate = QByteArray::fromHex("07ea00010001000000000000");

} // namespace

QByteArray srgbProfile()
{
    static const QByteArray bytes = [] {
        const Profile srgb(cmsCreate_sRGBProfile());
        cmsUInt32Number size = 0;
        if (!srgb || !cmsSaveProfileToMem(srgb.get(), nullptr, &size))
            return QByteArray();
        QByteArray saved(qsizetype(size), Qt::Uninitialized);
        if (!cmsSaveProfileToMem(srgb.get(), saved.data(), &size) || saved.size() < kProfileDateEnd)
            return QByteArray();
        // lcms2 stamps a new profile with the time it was made, which would
        // make every run's output differ from the last; the profile's own
        // date is written instead. Its identifier (an MD5 that would cover
        // the date) is left empty by lcms2, so nothing else changes.
        saved.replace(kProfileDateOffset, kProfileDate.size(), kProfileDate);
        return saved;
    }();
    return bytes;
}

QByteArray profileOfCodes(int primaries, int transfer)
{
    // Where sRGB describes the colours, nothing is written: it is what every
    // viewer assumes.
    const bool srgbPrimaries = primaries == 1 || primaries == 2;
    const bool srgbCurve = transfer == 13 || transfer == 2;
    if (srgbPrimaries && srgbCurve)
        return QByteArray();
    // Red, green, blue and white as CIE xy (ITU-T H.273).
    struct Chromaticities {
        double rx, ry, gx, gy, bx, by, wx, wy;
    };
    Chromaticities c{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290}; // BT.709, sRGB
    switch (primaries) {
    case 1:
    case 2: break;
    case 9: c = {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290}; break; // BT.2020
    case 11: c = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351}; break; // DCI-P3
    case 12: c = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290}; break; // Display P3
    default: return QByteArray(); // unknown primaries: read as sRGB
    }
    // lcms2's parametric curve type 4: Y = (aX + b)^g above d, cX below.
    cmsFloat64Number curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}; // sRGB
    switch (transfer) {
    case 2:
    case 13: break;
    case 1:
    case 6:
    case 14:
    case 15: { // BT.709's camera curve
        const cmsFloat64Number bt709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
        std::copy(bt709, bt709 + 5, curve);
        break;
    }
    case 4: { const cmsFloat64Number g[5] = {2.2, 1, 0, 0, 0}; std::copy(g, g + 5, curve); break; }
    case 5: { const cmsFloat64Number g[5] = {2.8, 1, 0, 0, 0}; std::copy(g, g + 5, curve); break; }
    case 8: { const cmsFloat64Number g[5] = {1.0, 1, 0, 0, 0}; std::copy(g, g + 5, curve); break; }
    default: break; // PQ, HLG and the like have no profile curve: read as sRGB's
    }
    const cmsCIExyY white{c.wx, c.wy, 1.0};
    const cmsCIExyYTRIPLE rgb{{c.rx, c.ry, 1.0}, {c.gx, c.gy, 1.0}, {c.bx, c.by, 1.0}};
    cmsToneCurve *tone = cmsBuildParametricToneCurve(nullptr, 4, curve);
    if (!tone)
        return QByteArray();
    cmsToneCurve *curves[3] = {tone, tone, tone};
    const Profile profile(cmsCreateRGBProfile(&white, &rgb, curves));
    cmsFreeToneCurve(tone);
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size))
        return QByteArray();
    QByteArray saved(qsizetype(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(profile.get(), saved.data(), &size) || saved.size() < kProfileDateEnd)
        return QByteArray();
    // The same date as sRGB's, so that a picture gives the same bytes in every run.
    saved.replace(kProfileDateOffset, kProfileDate.size(), kProfileDate);
    return saved;
}

QString pressProfilePath()
{
    return QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
}

CmykToSrgb::CmykToSrgb(const QByteArray &embeddedProfile, bool inverted)
    : m_inverted(inverted)
{
    if (!embeddedProfile.isEmpty())
        m_transform = transformCache().get(embeddedProfile, inverted);
    if (!m_transform && !pressProfile().isEmpty())
        m_transform = transformCache().get(pressProfile(), inverted);
}

void CmykToSrgb::convertRow(const uchar *ink, QRgb *out, int width) const
{
    if (!m_transform) {
        convertByFormula(ink, out, width, m_inverted);
        return;
    }
    std::fill_n(out, width, qRgb(0, 0, 0)); // the opaque fourth byte
    cmsDoTransform(m_transform->handle, ink, out, cmsUInt32Number(width));
}

bool rgbToSrgb(QImage &image, const QByteArray &icc)
{
    if (image.format() != QImage::Format_RGB32)
        return false;
    const Profile rgb(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
    if (!rgb || cmsGetColorSpace(rgb.get()) != cmsSigRgbData || !describesDevice(rgb.get()))
        return false;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return false;
    cmsHTRANSFORM transform =
        cmsCreateTransform(rgb.get(), kRgb32Format, srgb.get(), kRgb32Format, kIntent, kTransformFlags);
    if (!transform)
        return false;
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        cmsDoTransform(transform, row, row, cmsUInt32Number(image.width()));
    }
    cmsDeleteTransform(transform);
    return true;
}

} // namespace imaging
