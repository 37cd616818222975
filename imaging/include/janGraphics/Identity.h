#pragma once
// The fixed identity of the imaging component. These values are recorded in
// component registries; never change them. The build reads the constants
// below into the type library in the library's metadata (janGraphics.json.in),
// and clients include this header (target jangraphics_identity) without
// linking the library, so this is the only place where they are written.

#include <QUuid>

namespace jangraphics {

inline constexpr const char *kLibraryName = "janGraphics";
inline constexpr const char *kProgId = "janGraphics.Compendium";
inline constexpr const char *kClassName = "Compendium";
inline constexpr const char *kDescription = "janGraphics imaging component";
inline constexpr const char *kTypeLibraryVersion = "1.0";
inline constexpr const char *kFileVersion = "1.0.0.0";

inline const QUuid kCompendiumClsid{"{78D8B6EA-BE6D-4E61-B516-B0873A65EF1E}"};
inline const QUuid kTypeLibrary{"{C390524E-7305-437B-B497-C0BB1312D946}"};
inline const QUuid kCompendiumInterface{"{C5CEF63B-B001-429A-9F88-AD2060AC0FE8}"};

// Method ConvertEx(source, destination, width, height, reserved, quality):
// each path text, or the path's own bytes (a byte array). A seventh argument,
// by reference, may be given: once written, it holds what of the source was
// left out unasked ("" when nothing was); ConvertWithinEx takes it ninth.
inline constexpr int kDispIdConvertEx = 1;
// Property: which of the source's metadata the written JPEG keeps, one of the
// Metadata values below. Each new instance starts with KeepMetadata, so a
// caller that never sets it gets what ConvertEx has always written.
inline constexpr int kDispIdMetadata = 2;
// Method CheckEx, with ConvertEx's six arguments: answers what ConvertEx would
// answer for them without decoding or writing anything: "" when it would go on
// to decode the picture, else the sentence of its refusal.
inline constexpr int kDispIdCheckEx = 3;
// Method ConvertWithinEx(source, destination, width, height, reserved,
// quality, maxBytes, bytes): ConvertEx for an output of at most maxBytes
// bytes, metadata included (maxBytes a whole number above 0). It writes the
// highest quality from 30 up to quality whose file fits, else the picture
// made smaller (width x height is then the most) at 30 or above; or answers
// why nothing fits. On success width, height, quality and bytes (by
// reference) hold what was written.
inline constexpr int kDispIdConvertWithinEx = 4;
// Property: true gives each written JPEG its source's access and
// modification times (as cp -p does). Each new instance starts with false.
inline constexpr int kDispIdKeepTimes = 5;

enum Metadata : qint32 {
    KeepMetadata = 0,          // everything the component carries over
    WithoutLocation = 1,       // as KeepMetadata, less the GPS entries (EXIF and XMP)
    ColourProfileOnly = 2,     // only the ICC colour profile, so colours stay right
};

} // namespace jangraphics
