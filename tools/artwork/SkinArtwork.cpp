#include "SkinArtwork.h"

#include "Style.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRandomGenerator>

#include <functional>
#include <map>

namespace artwork {
namespace {

using namespace style;

// The places of the controls that lie on the pictures, in pixels of the picture they lie on.
constexpr QRect folderList{8, 48, 209, 141};
constexpr QRect fileList{231, 48, 257, 145};
constexpr QRect driveList{8, 200, 209, 21};
constexpr QRect mainButtons[] = {{232, 200, 57, 17}, {302, 200, 82, 17}, {396, 200, 93, 17},
                                 {8, 240, 83, 24},   {104, 240, 49, 24}, {385, 240, 104, 24}};
constexpr QRect statusPanel{164, 225, 212, 52};
constexpr QRect progressBar{170, 247, 200, 8};
constexpr int titleHeight = 40;

// Options panel, measured from the panel's top edge (the window's y 281).
constexpr QRect widthGroup{6, 10, 490, 33};
constexpr QRect outputGroup{6, 48, 394, 96};
constexpr QRect widthBox{109, 16, 43, 19};
constexpr QRect folderNameBox{254, 75, 79, 19};
constexpr QRect chosenFolderField{29, 122, 368, 18};
constexpr QRect saveButton{405, 116, 83, 24};

// A white picture of `width` x `height` pixels at `scale` device pixels to a pixel: painting on it
// takes the sizes of the picture at scale 1, so one drawing serves both scales.
QImage newCanvas(int width, int height, int scale)
{
    QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    return image;
}

void fillAluminium(QPainter &painter, const QRect &area, quint32 seed)
{
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, aluminiumTop);
    gradient.setColorAt(1, aluminiumBottom);
    painter.fillRect(area, gradient);

    // A faint horizontal grain, so that the large surfaces read as brushed metal and not as flat grey.
    QRandomGenerator random(seed);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right();) {
            const int run = 6 + int(random.bounded(40));
            const int alpha = int(random.bounded(9));
            const QColor grain = random.bounded(2) ? QColor(255, 255, 255, alpha) : QColor(0, 0, 0, alpha);
            painter.fillRect(QRect(x, y, run, 1), grain);
            x += run;
        }
    }
}

// A sunken frame just outside `place`, where a list or a text box sits in the surface. Its floor shows
// wherever the control leaves its face unpainted, as the empty part of the progress bar does.
void paintWell(QPainter &painter, const QRect &place, const QColor &floor = QColor(0xe0, 0xe0, 0xe0))
{
    const QRectF outer = QRectF(place).adjusted(-2.5, -2.5, 2.5, 2.5);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outer.translated(0, 1), 3, 3);
    painter.setPen(QPen(shadow, 1));
    painter.setBrush(QColor(0x5d, 0x65, 0x70));
    painter.drawRoundedRect(outer, 3, 3);
    painter.fillRect(QRectF(place).adjusted(-1, -1, 1, 1), QColor(0x3a, 0x40, 0x49));
    painter.fillRect(place, floor);
}

// A soft recess that a picture button sits in.
void paintSeat(QPainter &painter, const QRect &place)
{
    const QRectF outer = QRectF(place).adjusted(-1.5, -1.5, 1.5, 1.5);
    painter.setPen(QPen(QColor(255, 255, 255, 220), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outer.translated(0, 1), 4, 4);
    painter.setPen(QPen(QColor(0, 0, 0, 55), 1));
    painter.drawRoundedRect(outer, 4, 4);
}

void paintPanel(QPainter &painter, const QRect &place, bool accent)
{
    const QRectF box = QRectF(place).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor(255, 255, 255, 210), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.translated(0, 1), 5, 5);
    QLinearGradient face(box.topLeft(), box.bottomLeft());
    face.setColorAt(0, panelFace);
    face.setColorAt(1, QColor(0xee, 0xf0, 0xf3));
    painter.setPen(QPen(panelLine, 1));
    painter.setBrush(face);
    painter.drawRoundedRect(box, 5, 5);
    if (accent)
        painter.fillRect(QRectF(box.left() + 1.5, box.top() + 5, 2, box.height() - 10), orange);
}

// The dark strip along the top where the window is grabbed; it ends in an orange slant on the right.
void paintTitleStrip(QPainter &painter, int height, qreal slantTop, qreal slantBottom)
{
    QPainterPath strip;
    strip.moveTo(0, 0);
    strip.lineTo(slantTop, 0);
    strip.lineTo(slantBottom, height);
    strip.lineTo(0, height);
    strip.closeSubpath();
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, graphiteTop);
    gradient.setColorAt(1, graphiteBottom);
    painter.fillPath(strip, gradient);
    painter.fillRect(QRectF(0, 0, slantTop, 1), QColor(255, 255, 255, 40));
    painter.fillRect(QRectF(0, height - 1, slantBottom, 1), graphiteEdge);

    QPainterPath accent;
    accent.moveTo(slantTop, 0);
    accent.lineTo(slantTop + 5, 0);
    accent.lineTo(slantBottom + 5, height);
    accent.lineTo(slantBottom, height);
    accent.closeSubpath();
    QLinearGradient glow(0, 0, 0, height);
    glow.setColorAt(0, orangeLight);
    glow.setColorAt(1, orange);
    painter.fillPath(accent, glow);
}

void paintWordmark(QPainter &painter, const QPointF &baseline, int pixelSize, bool withMaker)
{
    painter.setFont(font(pixelSize, true));
    painter.setPen(QColor(0, 0, 0, 90));
    painter.drawText(baseline + QPointF(0, 1), QStringLiteral("Skalvo"));
    painter.setPen(textOnDark);
    painter.drawText(baseline, QStringLiteral("Skalvo"));
    if (!withMaker)
        return;
    const qreal advance = QFontMetricsF(painter.font()).horizontalAdvance(QStringLiteral("Skalvo"));
    painter.setFont(font(pixelSize / 2 + 1));
    painter.setPen(textMuted);
    painter.drawText(baseline + QPointF(advance + 8, 0), QStringLiteral("by Orvek"));
}

QImage withoutPremultiply(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// Turns a drawing with alpha into a palette picture with one transparent colour (index 0, white).
// Edge pixels are blended onto `matte`, the surface the picture is meant to lie on.
IndexedPicture toIndexed(const QImage &drawing, const QColor &matte, int minimumAlpha)
{
    const QImage source = drawing.convertToFormat(QImage::Format_ARGB32);
    QImage indexed(source.size(), QImage::Format_Indexed8);
    QList<QRgb> colours{qRgb(255, 255, 255)};
    std::map<QRgb, int> indexOf;
    for (int y = 0; y < source.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha < minimumAlpha) {
                out[x] = 0;
                continue;
            }
            const auto blend = [&](int value, int under) { return (value * alpha + under * (255 - alpha)) / 255; };
            const QRgb rgb = qRgb(blend(qRed(line[x]), matte.red()), blend(qGreen(line[x]), matte.green()),
                                  blend(qBlue(line[x]), matte.blue()));
            auto [at, added] = indexOf.try_emplace(rgb, int(colours.size()));
            if (added)
                colours.append(rgb);
            out[x] = uchar(at->second);
        }
    }
    Q_ASSERT(colours.size() <= 256);
    indexed.setColorTable(colours);
    return {indexed, 0};
}

// A 10 x 10 toggle picture from a pixel map: '.' is the transparent white, other letters pick colours.
IndexedPicture pixelArt(const char *const rows[10], const QList<std::pair<char, QRgb>> &inks)
{
    QImage image(10, 10, QImage::Format_Indexed8);
    QList<QRgb> colours{qRgb(255, 255, 255)};
    for (const auto &ink : inks)
        colours.append(ink.second);
    image.setColorTable(colours);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            int index = 0;
            for (qsizetype i = 0; i < inks.size(); ++i) {
                if (rows[y][x] == inks[i].first)
                    index = int(i) + 1;
            }
            image.setPixel(x, y, uint(index));
        }
    }
    return {image, 0};
}

// The mark redrawn on the pixel grid for the 16 pixel icon, where the scaled drawing turns to blur.
void paintSmallBrandMark(QPainter &painter)
{
    QLinearGradient face(0, 0, 0, 16);
    face.setColorAt(0, QColor(0x55, 0x5d, 0x6a));
    face.setColorAt(1, graphiteBottom);
    painter.setPen(QPen(graphiteEdge, 1));
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 170), 1));
    painter.drawRect(QRectF(3.5, 3.5, 9, 9));
    painter.fillRect(QRect(3, 7, 6, 6), orange);
    painter.fillRect(QRect(3, 7, 6, 1), orangeLight);

    painter.setPen(QPen(textOnDark, 1.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12.2, 3.8), QPointF(10, 6));
    QPainterPath head;
    head.moveTo(8.5, 8.5);
    head.lineTo(12, 8.5);
    head.lineTo(8.5, 5);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(textOnDark);
    painter.drawPath(head);
}

} // namespace

void paintBrandMark(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 48.0, box.height() / 48.0);
    // One device pixel in the mark's own units.
    const qreal unit = 48.0 / (box.width() * painter.device()->devicePixelRatioF());

    QLinearGradient face(0, 0, 0, 48);
    face.setColorAt(0, QColor(0x55, 0x5d, 0x6a));
    face.setColorAt(1, graphiteBottom);
    painter.setPen(QPen(graphiteEdge, unit));
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(1, 1, 46, 46), 10, 10);

    // The large picture, outlined, and the small one it becomes, solid orange in its corner.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 150), qMax(2.5, unit), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(QRectF(11, 11, 26, 26));
    QLinearGradient glow(0, 22, 0, 38);
    glow.setColorAt(0, orangeLight);
    glow.setColorAt(1, orange);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawRect(QRectF(9.5, 22.5, 16, 16));

    // The arrow from the large picture's far corner towards the small one.
    painter.setPen(QPen(textOnDark, qMax(3.0, 1.2 * unit), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(36, 12), QPointF(29.5, 18.5));
    QPainterPath head;
    head.moveTo(25.5, 22.5);
    head.lineTo(34, 22.5);
    head.lineTo(25.5, 14);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(textOnDark);
    painter.drawPath(head);
    painter.restore();
}

QImage mainBackground(int scale)
{
    QImage image = newCanvas(502, 281, scale);
    QPainter painter(&image);
    fillAluminium(painter, QRect(0, 0, 502, 281), 502281);
    painter.setRenderHint(QPainter::Antialiasing);

    paintTitleStrip(painter, titleHeight, 438, 422);
    paintBrandMark(painter, QRectF(10, 8, 24, 24));
    paintWordmark(painter, QPointF(42, 27), 20, true);

    for (const QRect &list : {folderList, fileList, driveList})
        paintWell(painter, list);
    for (const QRect &button : mainButtons)
        paintSeat(painter, button);

    paintPanel(painter, statusPanel, false);
    paintWell(painter, progressBar, QColor(0xe9, 0xec, 0xf0));

    // The lower edge meets the options panel when it is open.
    painter.fillRect(QRect(0, 280, 502, 1), QColor(0, 0, 0, 40));
    painter.end();
    return withoutPremultiply(image);
}

QImage optionsBackground(int scale)
{
    QImage image = newCanvas(502, 149, scale);
    QPainter painter(&image);
    fillAluminium(painter, QRect(0, 0, 502, 149), 502149);
    painter.setRenderHint(QPainter::Antialiasing);

    // The main area above casts a shadow onto the panel that slides out under it.
    QLinearGradient cast(0, 0, 0, 7);
    cast.setColorAt(0, QColor(0, 0, 0, 70));
    cast.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRect(0, 0, 502, 7), cast);

    paintPanel(painter, widthGroup, true);
    paintPanel(painter, outputGroup, true);
    paintWell(painter, widthBox);
    paintWell(painter, folderNameBox);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xfd, 0xfd, 0xfe));
    painter.drawRoundedRect(QRectF(chosenFolderField).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.setPen(QPen(QColor(0xd0, 0xd5, 0xdc), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(chosenFolderField).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);

    paintSeat(painter, saveButton);
    painter.end();
    return withoutPremultiply(image);
}

QImage creditsBackground(int scale)
{
    QImage image = newCanvas(199, 109, scale);
    QPainter painter(&image);
    fillAluminium(painter, QRect(0, 0, 199, 109), 199109);
    painter.setRenderHint(QPainter::Antialiasing);

    paintTitleStrip(painter, 27, 150, 141);
    paintBrandMark(painter, QRectF(7, 5, 17, 17));
    paintWordmark(painter, QPointF(30, 19), 14, false);

    paintPanel(painter, QRect(5, 31, 170, 55), false);
    paintSeat(painter, QRect(181, 91, 16, 15));
    painter.fillRect(QRect(0, 107, 199, 2), orange);
    painter.end();
    return withoutPremultiply(image);
}

IndexedPicture closePicture(int scale)
{
    QImage drawing(16 * scale, 15 * scale, QImage::Format_ARGB32_Premultiplied);
    drawing.setDevicePixelRatio(scale);
    drawing.fill(Qt::transparent);
    QPainter painter(&drawing);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, 15);
    face.setColorAt(0, graphiteTop);
    face.setColorAt(1, graphiteBottom);
    painter.setPen(QPen(graphiteEdge, 1));
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 14), 3, 3);
    painter.setPen(QPen(textOnDark, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(5, 4.5), QPointF(11, 10.5));
    painter.drawLine(QPointF(11, 4.5), QPointF(5, 10.5));
    painter.end();
    return toIndexed(drawing, aluminiumTop, 100);
}

namespace {

// A toggle picture at `scale` (at least 2) drawn smooth: edges are blended onto the panel the toggles lie
// on, and what `paint` leaves transparent becomes the transparent white. At scale 1 the toggles are
// drawn pixel by pixel instead (pixelArt), where a smooth circle of ten pixels only turns to blur.
IndexedPicture smoothToggle(int scale, const std::function<void(QPainter &)> &paint)
{
    QImage drawing(10 * scale, 10 * scale, QImage::Format_ARGB32_Premultiplied);
    drawing.setDevicePixelRatio(scale);
    drawing.fill(Qt::transparent);
    QPainter painter(&drawing);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    painter.end();
    return toIndexed(drawing, panelFace, 60);
}

const QColor toggleRing{0x4a, 0x52, 0x5e};

// The cell's outline, as the pixel maps draw it: a square with cut corners.
QPainterPath toggleShape(const QRectF &box)
{
    QPainterPath shape;
    shape.addRoundedRect(box, 3, 3);
    return shape;
}

} // namespace

IndexedPicture toggleNo(int scale)
{
    if (scale > 1) {
        return smoothToggle(scale, [](QPainter &painter) {
            painter.setPen(QPen(toggleRing, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(toggleShape(QRectF(0.5, 0.5, 9, 9)));
        });
    }
    static const char *const rows[10] = {
        "..XXXXXX..", ".X......X.", "X........X", "X........X", "X........X",
        "X........X", "X........X", "X........X", ".X......X.", "..XXXXXX..",
    };
    return pixelArt(rows, {{'X', toggleRing.rgb()}});
}

IndexedPicture toggleYes(int scale)
{
    // Solid orange with the tick left open, so that the light panel shows through as the tick.
    if (scale > 1) {
        return smoothToggle(scale, [](QPainter &painter) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(orange);
            painter.drawPath(toggleShape(QRectF(0, 0, 10, 10)));
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(QPolygonF{QPointF(1.4, 4.9), QPointF(3.9, 7.2), QPointF(7.6, 2.5)});
        });
    }
    static const char *const rows[10] = {
        "..OOOOOO..", ".OOOOOOOO.", "OOOOOOO.OO", "OOOOOO..OO", "O.OOO..OOO",
        "O..O..OOOO", "OO....OOOO", "OOO..OOOOO", ".OOOOOOOO.", "..OOOOOO..",
    };
    return pixelArt(rows, {{'O', orange.rgb()}});
}

IndexedPicture togglePressed(int scale)
{
    const QColor edge(0x2c, 0x31, 0x39);
    const QColor rim(0xd0, 0x6c, 0x10);
    const QColor face(0xff, 0xc2, 0x85);
    if (scale > 1) {
        return smoothToggle(scale, [&](QPainter &painter) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(face);
            painter.drawPath(toggleShape(QRectF(0.5, 0.5, 9, 9)));
            // Pressed in: the shade falls inside the upper and left edges.
            QPainterPath shade;
            shade.moveTo(1.5, 8);
            shade.lineTo(1.5, 3.5);
            shade.quadTo(1.5, 1.5, 3.5, 1.5);
            shade.lineTo(8, 1.5);
            painter.setPen(QPen(rim, 1, Qt::SolidLine, Qt::FlatCap));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(shade);
            painter.setPen(QPen(edge, 1));
            painter.drawPath(toggleShape(QRectF(0.5, 0.5, 9, 9)));
        });
    }
    static const char *const rows[10] = {
        "..XXXXXX..", ".XSSSSSSX.", "XSSFFFFFFX", "XSFFFFFFFX", "XSFFFFFFFX",
        "XSFFFFFFFX", "XSFFFFFFFX", "XSFFFFFFFX", ".XFFFFFFX.", "..XXXXXX..",
    };
    return pixelArt(rows, {{'X', edge.rgb()}, {'S', rim.rgb()}, {'F', face.rgb()}});
}

QImage handCursor(int scale)
{
    QImage image(32 * scale, 32 * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const auto rounded = [](const QRectF &box, qreal radius) {
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        return path;
    };
    QPainterPath thumbLine;
    thumbLine.moveTo(11, 23);
    thumbLine.lineTo(6.5, 18);
    QPainterPathStroker thumb;
    thumb.setWidth(4.6);
    thumb.setCapStyle(Qt::RoundCap);

    QPainterPath hand = rounded(QRectF(10, 0.5, 5, 19), 2.5); // the pointing finger, its tip at (12, 1)
    for (const QPainterPath &part : {rounded(QRectF(15, 8.5, 4.5, 11), 2.2), rounded(QRectF(19.5, 9.5, 4.5, 10.5), 2.2),
                                     rounded(QRectF(24, 11.5, 4, 9), 2), rounded(QRectF(9, 16, 19, 13), 4),
                                     thumb.createStroke(thumbLine)})
        hand = hand.united(part);
    hand = hand.simplified();

    painter.setPen(QPen(Qt::black, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::white);
    painter.drawPath(hand);

    painter.setPen(QPen(QColor(0, 0, 0, 170), 0.9, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(15, 12), QPointF(15, 17));
    painter.drawLine(QPointF(19.5, 13), QPointF(19.5, 17.5));
    painter.drawLine(QPointF(24, 14.5), QPointF(24, 18));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage windowIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (size <= 16)
        paintSmallBrandMark(painter);
    else
        paintBrandMark(painter, QRectF(0, 0, size, size));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace artwork
