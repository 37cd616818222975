#include "XmpMetadata.h"

#include <QRegularExpression>

namespace imaging {

namespace {

// Sets a simple property written either as an attribute (tiff:Orientation="6")
// or as an element (<tiff:Orientation>6</tiff:Orientation>). The patterns
// never backtrack far, whatever the packet holds.
void setProperty(QString &packet, const QString &name, int value)
{
    const QString quoted = QRegularExpression::escape(name);
    static const QString attribute = QStringLiteral(R"((%1\s*=\s*)(["'])[^"'<>]{0,32}\2)");
    static const QString element = QStringLiteral(R"((<%1>)[^<]{0,32}(</%1>))");
    const QString text = QString::number(value);
    packet.replace(QRegularExpression(attribute.arg(quoted)), QStringLiteral("\\1\\2") + text + QStringLiteral("\\2"));
    packet.replace(QRegularExpression(element.arg(quoted)), QStringLiteral("\\1") + text + QStringLiteral("\\2"));
}

} // namespace

bool isXmpPayload(const QByteArray &app1Payload)
{
    return app1Payload.startsWith(QByteArray(kXmpSignature, sizeof kXmpSignature)); // with its zero byte
}

QByteArray uprightXmp(const QByteArray &xmpPayload, const QSize &size)
{
    if (!isXmpPayload(xmpPayload))
        return QByteArray();
    const QByteArray header = xmpPayload.left(int(sizeof kXmpSignature));
    QString packet = QString::fromUtf8(xmpPayload.mid(header.size()));
    setProperty(packet, QStringLiteral("tiff:Orientation"), 1);
    setProperty(packet, QStringLiteral("tiff:ImageWidth"), size.width());
    setProperty(packet, QStringLiteral("tiff:ImageLength"), size.height());
    setProperty(packet, QStringLiteral("exif:PixelXDimension"), size.width());
    setProperty(packet, QStringLiteral("exif:PixelYDimension"), size.height());
    return header + packet.toUtf8();
}

} // namespace imaging
