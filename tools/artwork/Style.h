/*
 * The skin's palette and its one font, as header constants: graphite for the title strip and close
 * button, brushed aluminium for the surfaces, light panels, an orange accent and two text colours.
 * Being inline, each colour is one object shared by every file that includes this header.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// The one look of the skin: graphite and brushed aluminium with an orange accent.
namespace artwork::style {

inline const QColor graphiteTop{0x46, 0x4d, 0x58};
inline const QColor graphiteBottom{0x24, 0x28, 0x2f};
inline const QColor graphiteEdge{0x17, 0x1a, 0x1f};
inline const QColor aluminiumTop{0xee, 0xf0, 0xf3};
inline const QColor aluminiumBottom{0xd3, 0xd8, 0xdf};
inline const QColor panelFace{0xf7, 0xf8, 0xfa};
inline const QColor panelLine{0xb8, 0xbf, 0xc9};
inline const QColor shadow{0x8a, 0x93, 0x9f};
inline const QColor highlight{0xff, 0xff, 0xff};
inline const QColor orange{0xff, 0x80, 0x00};
inline const QColor orangeLight{0xff, 0xa4, 0x3d};
inline const QColor orangeDark{0xc8, 0x5f, 0x00};
inline const QColor textOnDark{0xf4, 0xf6, 0xf8};
inline const QColor textMuted{0x9a, 0xa3, 0xaf};

// The size is set in pixels rather than points, so text keeps the same size on the pictures
// whatever the screen's resolution.
inline QFont font(int pixelSize, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

} // namespace artwork::style
