#include "XmpMetadata.h"

#include "JpegHeader.h"

#include <exempi/xmp.h>
#include <exempi/xmpconsts.h>

#include <QList>

#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

namespace imaging {

namespace {

struct XmpRelease {
    void operator()(XmpPtr xmp) const { xmp_free(xmp); }
};
struct XmpStringRelease {
    void operator()(XmpStringPtr text) const { xmp_string_free(text); }
};
struct XmpIteratorRelease {
    void operator()(XmpIteratorPtr iterator) const { xmp_iterator_free(iterator); }
};
using XmpText = std::unique_ptr<std::remove_pointer_t<XmpStringPtr>, XmpStringRelease>;

// exempi writes its own messages ("XML parsing failure") to std::cerr of the
// process; a packet it cannot read is left out, and that is the whole
// answer, so they are caught while it works. Only under xmpLock: the caller
// is the only one of ours on std::cerr then (nothing of ours writes there).
class QuietLibrary {
public:
    QuietLibrary() : m_was(std::cerr.rdbuf(m_caught.rdbuf())) {}
    ~QuietLibrary() { std::cerr.rdbuf(m_was); }
    QuietLibrary(const QuietLibrary &) = delete;
    QuietLibrary &operator=(const QuietLibrary &) = delete;

private:
    std::ostringstream m_caught;
    std::streambuf *m_was;
};

// exempi is set up once for the process and never torn down, as other users
// in the process may rely on it; its calls are made one at a time, as its
// namespace registry is shared.
std::mutex &xmpLock()
{
    static std::mutex lock;
    static std::once_flag once;
    std::call_once(once, [] { xmp_init(); });
    return lock;
}

void setWherePresent(XmpPtr xmp, const char *schema, const char *name, int value)
{
    if (xmp_has_property(xmp, schema, name))
        xmp_set_property_int32(xmp, schema, name, value, 0);
}

// The EXIF namespace's GPS properties (GPSLatitude, GPSLongitude,
// GPSAltitude, GPSTimeStamp, ...), whatever the packet holds of them.
void removeLocation(XmpPtr xmp)
{
    QList<QByteArray> names;
    {
        std::unique_ptr<std::remove_pointer_t<XmpIteratorPtr>, XmpIteratorRelease> iterator(
            xmp_iterator_new(xmp, NS_EXIF, nullptr, XMP_ITER_JUSTCHILDREN));
        XmpText schema(xmp_string_new()), path(xmp_string_new()), value(xmp_string_new());
        uint32_t options = 0;
        while (iterator && xmp_iterator_next(iterator.get(), schema.get(), path.get(), value.get(), &options)) {
            const QByteArray name(xmp_string_cstr(path.get()));
            const QByteArray local = name.mid(name.indexOf(':') + 1);
            if (local.startsWith("GPS"))
                names.append(local);
        }
    }
    for (const QByteArray &name : names)
        xmp_delete_property(xmp, NS_EXIF, name.constData());
}

} // namespace

bool isXmpPayload(const QByteArray &app1Payload)
{
    return app1Payload.startsWith(QByteArray(kXmpSignature, sizeof kXmpSignature)); // with its zero byte
}

bool isExtendedXmpPayload(const QByteArray &app1Payload)
{
    return app1Payload.startsWith(QByteArray(kExtendedXmpSignature, sizeof kExtendedXmpSignature));
}

QByteArray uprightXmp(const QByteArray &xmpPayload, const QSize &size, bool withoutLocation, bool *unreadable)
{
    if (!isXmpPayload(xmpPayload))
        return QByteArray();
    const QByteArray header(kXmpSignature, sizeof kXmpSignature);
    const QByteArray packet = xmpPayload.mid(header.size());

    const std::lock_guard guard(xmpLock());
    const QuietLibrary quiet;
    std::unique_ptr<std::remove_pointer_t<XmpPtr>, XmpRelease> xmp(xmp_new(packet.constData(), size_t(packet.size())));
    if (!xmp) {
        // Unreadable: it cannot be set right, so it is left out, and the caller says so.
        if (unreadable)
            *unreadable = true;
        return QByteArray();
    }
    setWherePresent(xmp.get(), NS_TIFF, "Orientation", 1);
    setWherePresent(xmp.get(), NS_TIFF, "ImageWidth", size.width());
    setWherePresent(xmp.get(), NS_TIFF, "ImageLength", size.height());
    setWherePresent(xmp.get(), NS_EXIF, "PixelXDimension", size.width());
    setWherePresent(xmp.get(), NS_EXIF, "PixelYDimension", size.height());
    if (withoutLocation)
        removeLocation(xmp.get());

    XmpText serialized(xmp_string_new());
    if (!xmp_serialize(xmp.get(), serialized.get(), XMP_SERIAL_USECOMPACTFORMAT, 0))
        return QByteArray();
    const QByteArray result = header + QByteArray(xmp_string_cstr(serialized.get()),
                                                  qsizetype(xmp_string_len(serialized.get())));
    return result.size() <= picture::kMaxJpegSegmentPayload ? result : QByteArray();
}

} // namespace imaging
