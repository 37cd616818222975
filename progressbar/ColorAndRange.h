#pragma once
// The two value conversions between the control's properties and the
// messages of its native bar.

#include <QPalette>
#include <QtGlobal>

namespace qb {

// The 16-bit pattern of high in bits 16-31 and that of low in bits 0-15.
quint32 MakeRange(qint16 low, qint16 high);

// An OLE_COLOR as a colour reference 0x00BBGGRR: a system colour
// 0x80000000 + n through the platform's palette, a direct colour as it is;
// 0xFFFFFFFF (-1) when it names no colour.
quint32 ConvertColor(quint32 oleColor, const QPalette &palette);

} // namespace qb
