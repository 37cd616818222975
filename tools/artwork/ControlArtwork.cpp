#include "ControlArtwork.h"

#include "Style.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace artwork {
namespace {

const QColor navy{0x1c, 0x3f, 0x78};
const QColor navyDeep{0x10, 0x24, 0x4a};
const QColor sky{0x4f, 0xa8, 0xff};

// The sixteen colours of the classic display palette, in their usual order.
const QList<QRgb> classicPalette{
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};

} // namespace

QImage makerLogo()
{
    QImage image(64, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // A tall navy tile: the maker's "Q" above a vertical segmented bar, its product.
    QLinearGradient tile(0, 0, 0, 112);
    tile.setColorAt(0, navy);
    tile.setColorAt(1, navyDeep);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(6, 4, 52, 108), 8, 8);

    painter.setPen(QPen(Qt::white, 4.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(18, 10, 28, 28));
    painter.setPen(QPen(sky, 4.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(37, 29), QPointF(44, 37));

    const int segments = 6;
    const int lit = 4;
    for (int i = 0; i < segments; ++i) {
        const QRectF block(22, 100 - i * 8, 20, 6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(i < lit ? QColor(sky) : QColor(255, 255, 255, 40));
        painter.drawRoundedRect(block, 1.5, 1.5);
    }

    painter.setPen(QColor(255, 255, 255, 220));
    painter.setFont(style::font(8, true));
    painter.drawText(QRectF(6, 45, 52, 10), Qt::AlignCenter, QStringLiteral("QUORVANE"));
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage toolboxPicture()
{
    enum : uchar { Black = 0, Navy = 4, Silver = 7, Grey = 8, White = 15 };
    QImage image(16, 15, QImage::Format_Indexed8);
    image.setColorTable(classicPalette);
    image.fill(Silver);

    const auto line = [&](int x1, int y1, int x2, int y2, uchar colour) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                image.setPixel(x, y, colour);
    };
    // Sunken frame: dark above and left, light below and right, two pixels deep.
    line(0, 3, 14, 3, Grey);
    line(0, 3, 0, 10, Grey);
    line(0, 11, 15, 11, White);
    line(15, 3, 15, 11, White);
    line(1, 4, 13, 4, Black);
    line(1, 4, 1, 9, Black);
    line(1, 10, 14, 10, Silver);
    line(14, 4, 14, 10, Silver);
    line(2, 5, 13, 9, White);
    // Three blocks of a bar that is a little more than half full.
    for (int block = 0; block < 3; ++block)
        line(3 + block * 3, 6, 4 + block * 3, 8, Navy);
    return image;
}

} // namespace artwork
