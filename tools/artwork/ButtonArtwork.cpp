/*
 * Draws the button pictures for a fixed set of buttons: buttonSpecs gives each button's file stem,
 * place, surface and whether it is the primary one, and languages gives one label per button in
 * the same order. buttonPicture paints a rounded gradient face over a backdrop cut from the
 * surface the button covers. It then adds a one-pixel rim or inner shadow along the top and the
 * label with a dark drop shadow. Colours come from faceFor, chosen by primary and pressed, and
 * labelFont shrinks the bold font until the label fits.
 */
#include "ButtonArtwork.h"

#include "Style.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

namespace artwork {
namespace {

using namespace style;

// The four colours of one button state: the gradient ends, the outline and the label.
struct Face {
    QColor top;
    QColor bottom;
    QColor edge;
    QColor text;
};

// Primary takes precedence: a pressed primary button gets darker oranges, a pressed plain button
// gets a dark face with an orange label, and a plain button at rest uses the graphite colours from
// Style.
Face faceFor(bool primary, bool pressed)
{
    if (primary && pressed)
        return {QColor(0xb8, 0x56, 0x00), QColor(0xe0, 0x70, 0x00), QColor(0x8a, 0x40, 0x00), QColor(0xff, 0xee, 0xdc)};
    if (primary)
        return {orangeLight, QColor(0xf0, 0x72, 0x00), QColor(0xa3, 0x4c, 0x00), Qt::white};
    if (pressed)
        return {QColor(0x1b, 0x1e, 0x24), QColor(0x2f, 0x34, 0x3c), graphiteEdge, orangeLight};
    return {graphiteTop, graphiteBottom, graphiteEdge, textOnDark};
}

// The largest size up to the design size at which the label fits with some air on both sides.
QFont labelFont(const QString &label, const QSize &size)
{
    // Buttons 24 px high or more start at 12 px, others at 10 px. The label must leave 5 px on
    // each side: on the 57 × 17 button it may be at most 47 px wide. The loop stops at 7 px even
    // if the label is still too wide.
    int pixelSize = size.height() >= 24 ? 12 : 10;
    QFont f = font(pixelSize, true);
    while (pixelSize > 7 && QFontMetricsF(f).horizontalAdvance(label) > size.width() - 10) {
        f = font(--pixelSize, true);
    }
    return f;
}

} // namespace

// Built once and returned by reference, so callers may keep the reference; the index of each entry
// is the index of its label in every Language.
const QList<ButtonLayout> &buttonSpecs()
{
    static const QList<ButtonLayout> layouts{
        {QStringLiteral("loeschen"), {232, 200, 57, 17}, ButtonSurface::MainArea, false},
        {QStringLiteral("aktualisieren"), {302, 200, 82, 17}, ButtonSurface::MainArea, false},
        {QStringLiteral("auswaehlen"), {396, 200, 93, 17}, ButtonSurface::MainArea, false},
        {QStringLiteral("optionen"), {8, 240, 83, 24}, ButtonSurface::MainArea, false},
        {QStringLiteral("hilfe"), {104, 240, 49, 24}, ButtonSurface::MainArea, false},
        {QStringLiteral("umwandeln"), {385, 240, 104, 24}, ButtonSurface::MainArea, true},
        {QStringLiteral("speichern"), {405, 116, 83, 24}, ButtonSurface::OptionsPanel, false},
    };
    return layouts;
}

// Each language lists seven labels, one for each of the seven button layouts, in the same order.
const QList<Language> &languages()
{
    static const QList<Language> all{
        {QStringLiteral("Deutsch"),
         {QStringLiteral("Löschen"), QStringLiteral("Aktualisieren"), QStringLiteral("Alle auswählen"),
          QStringLiteral("Optionen"), QStringLiteral("Hilfe"), QStringLiteral("Umwandeln"), QStringLiteral("Speichern")}},
        {QStringLiteral("English"),
         {QStringLiteral("Delete"), QStringLiteral("Refresh"), QStringLiteral("Select all"), QStringLiteral("Options"),
          QStringLiteral("Help"), QStringLiteral("Convert"), QStringLiteral("Save")}},
    };
    return all;
}

QImage buttonPicture(const QImage &backdrop, const QString &label, bool primary, bool pressed)
{
    // Painting on the backdrop itself lets the rounded corners blend into it. Sizes are in
    // device-independent pixels, so QPainter scales every coordinate below by the image's device
    // pixel ratio.
    QImage image = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize size = image.deviceIndependentSize().toSize();
    const Face face = faceFor(primary, pressed);
    const qreal radius = size.height() >= 24 ? 4 : 3;
    // The half-pixel offset centres the 1 px outline on pixel centres, so it stays sharp under
    // antialiasing.
    const QRectF body(0.5, 0.5, size.width() - 1, size.height() - 1);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, face.top);
    gradient.setColorAt(1, face.bottom);
    painter.setPen(QPen(face.edge, 1));
    painter.setBrush(gradient);
    painter.drawRoundedRect(body, radius, radius);

    // Raised: a light rim along the top. Pressed: a shadow inside the top edge instead.
    const QRectF rim(radius, 1, size.width() - 2 * radius, 1);
    // The rim stops one radius short of each side so that it stays inside the rounded corners.
    painter.fillRect(rim, pressed ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, primary ? 90 : 45));

    const QFont f = labelFont(label, size);
    const QFontMetricsF metrics(f);
    const qreal shift = pressed ? 1 : 0;
    // Centres the label and, when pressed, moves it 1 px right and down; for example, a width of
    // 82 and a label 60 px wide give x = 11, or 12 when pressed.
    const qreal x = (size.width() - metrics.horizontalAdvance(label)) / 2 + shift;
    // Centres the cap height rather than the full font height: a height of 24 and a cap height of
    // 9 give qRound(16.5) = 17 as the baseline.
    const qreal baseline = qRound((size.height() + metrics.capHeight()) / 2) + shift;
    painter.setFont(f);
    // The shadow is drawn first, 1 px lower, and the label then covers all of it but its bottom
    // edge.
    painter.setPen(QColor(0, 0, 0, primary ? 70 : 110));
    painter.drawText(QPointF(qRound(x), baseline + 1), label);
    painter.setPen(face.text);
    painter.drawText(QPointF(qRound(x), baseline), label);
    painter.end();
    // The backdrop fills the whole image, so the alpha channel is dropped.
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace artwork
