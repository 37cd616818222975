#pragma once
// The identity of the control library: its identifiers, names, dispatch
// identifiers and version. The build reads the constants below into the type
// library kept in the library file (qbProgressBar.json.in), and clients
// include this header (target qbprogressbar_identity) without linking the
// library, so this is the only place where they are written.

#include "com/Component.h"

#include <QUuid>

namespace qb {

// GUIDs, fixed once and for all.
inline const QUuid LibraryGuid{"{4DB0436D-1767-4DA4-90CA-54EDC5B6364C}"};
inline const QUuid InterfaceGuid{"{5D563165-670C-4D2C-82EB-38396F06899F}"};
inline const QUuid ClassGuid{"{D84C2A4C-55B6-45EC-83B4-5A903548BFDA}"};
inline const QUuid EventInterfaceGuid{"{B3E32118-DFB9-46D2-8F9C-379AA14923D8}"};
inline const QUuid AppearanceConstGuid{"{DBD6C49A-5271-4AFD-A3C3-DE82DCC7969B}"};
inline const QUuid BorderStyleConstGuid{"{87BD6827-7DFE-4A91-8DE5-248C144393F2}"};
inline const QUuid ScrollingConstGuid{"{590F65C7-8B66-47C0-B95F-E028D25854A0}"};
inline const QUuid OrientationConstGuid{"{87565D73-956E-4876-8A1B-D7CB095A371C}"};

// The library's version: 0.9.0.1, shown as major.minor.revision.
inline constexpr int VersionMajor = 0;
inline constexpr int VersionMinor = 9;
inline constexpr int VersionBuild = 0;
inline constexpr int VersionRevision = 1;

inline constexpr const char *LibraryName = "qbProgressBar";
inline constexpr const char *ClassName = "qbProgress";
inline constexpr const char *ProgId = "qbProgressBar.qbProgress";
inline constexpr const char *Description = "Quorvane ProgressBar Control";
inline constexpr const char *TypeLibraryVersion = "4.0";
// OLEMISC_RECOMPOSEONRESIZE | CANTLINKINSIDE | INSIDEOUT | ACTIVATEWHENVISIBLE
// | NOUIACTIVATE | ALIGNABLE | SETCLIENTSITEFIRST
inline constexpr quint32 MiscStatus = 0x0002C191;

// Dispatch identifiers of the members of _qbProgress.
inline constexpr com::DispId DispIdBackColor = 0x68030013;
inline constexpr com::DispId DispIdForeColor = 0x68030012;
inline constexpr com::DispId DispIdAbout = com::DISPID_ABOUTBOX;
inline constexpr com::DispId DispIdHwnd = 0x68030011;
inline constexpr com::DispId DispIdMax = 0x68030010;
inline constexpr com::DispId DispIdValue = 0x6803000F;
inline constexpr com::DispId DispIdMin = 0x6803000E;
inline constexpr com::DispId DispIdScrolling = 0x6803000D;
inline constexpr com::DispId DispIdOrientation = 0x6803000C;
inline constexpr com::DispId DispIdBorderStyle = 0x6803000B;
inline constexpr com::DispId DispIdAppearance = 0x6803000A;
// The only member of the event interface __qbProgress.
inline constexpr com::DispId DispIdChange = 1;

// Enumerations.
enum AppearanceConst : qint32 { qbFlat = 0, qb3D = 1 };
enum BorderStyleConst : qint32 { qbNone = 0, qbFixedSingle = 1 };
enum ScrollingConst : qint32 { qbStandard = 0, qbSmooth = 1 };
enum OrientationConst : qint32 { qbHorizontal = 0, qbVertical = 1 };

} // namespace qb
