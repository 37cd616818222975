#include "ColorAndRange.h"

#include <optional>

namespace qb {
namespace {

struct PaletteColor {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The platform's system colour numbers 0..30 as palette entries.
std::optional<PaletteColor> systemColor(quint32 index)
{
    using P = QPalette;
    switch (index) {
    case 0: return PaletteColor{P::Active, P::Button};              // scroll bar
    case 1: return PaletteColor{P::Active, P::Window};              // desktop
    case 2: return PaletteColor{P::Active, P::Highlight};           // active caption
    case 3: return PaletteColor{P::Inactive, P::Mid};               // inactive caption
    case 4: return PaletteColor{P::Active, P::Window};              // menu
    case 5: return PaletteColor{P::Active, P::Base};                // window
    case 6: return PaletteColor{P::Active, P::Shadow};              // window frame
    case 7: return PaletteColor{P::Active, P::WindowText};          // menu text
    case 8: return PaletteColor{P::Active, P::Text};                // window text
    case 9: return PaletteColor{P::Active, P::HighlightedText};     // caption text
    case 10: return PaletteColor{P::Active, P::Button};             // active border
    case 11: return PaletteColor{P::Inactive, P::Button};           // inactive border
    case 12: return PaletteColor{P::Active, P::Mid};                // application workspace
    case 13: return PaletteColor{P::Active, P::Highlight};          // highlight
    case 14: return PaletteColor{P::Active, P::HighlightedText};    // highlight text
    case 15: return PaletteColor{P::Active, P::Button};             // button face
    case 16: return PaletteColor{P::Active, P::Dark};               // button shadow
    case 17: return PaletteColor{P::Disabled, P::Text};             // grey text
    case 18: return PaletteColor{P::Active, P::ButtonText};         // button text
    case 19: return PaletteColor{P::Inactive, P::WindowText};       // inactive caption text
    case 20: return PaletteColor{P::Active, P::Light};              // button highlight
    case 21: return PaletteColor{P::Active, P::Shadow};             // 3-D dark shadow
    case 22: return PaletteColor{P::Active, P::Midlight};           // 3-D light
    case 23: return PaletteColor{P::Active, P::ToolTipText};        // tooltip text
    case 24: return PaletteColor{P::Active, P::ToolTipBase};        // tooltip background
    case 26: return PaletteColor{P::Active, P::Link};               // hot-tracked item
    case 27: return PaletteColor{P::Active, P::Highlight};          // active caption gradient
    case 28: return PaletteColor{P::Inactive, P::Mid};              // inactive caption gradient
    case 29: return PaletteColor{P::Active, P::Highlight};          // menu highlight
    case 30: return PaletteColor{P::Active, P::Window};             // menu bar
    default: return std::nullopt;                                   // 25 is unused
    }
}

quint32 colorRef(const QColor &color)
{
    return static_cast<quint32>(color.red()) | (static_cast<quint32>(color.green()) << 8)
        | (static_cast<quint32>(color.blue()) << 16);
}

} // namespace

quint32 MakeRange(qint16 low, qint16 high)
{
    return (static_cast<quint32>(static_cast<quint16>(high)) << 16) | static_cast<quint16>(low);
}

quint32 ConvertColor(quint32 oleColor, const QPalette &palette)
{
    constexpr quint32 invalid = 0xFFFFFFFFu;
    switch (oleColor >> 24) {
    case 0x00: // a direct colour
    case 0x01: // a palette index: without a palette it stands as it is
    case 0x02: // a palette-relative colour
        return oleColor;
    case 0x80: {
        const auto entry = systemColor(oleColor & 0x00FFFFFF);
        if (!entry)
            return invalid;
        return colorRef(palette.color(entry->group, entry->role));
    }
    default:
        return invalid;
    }
}

} // namespace qb
