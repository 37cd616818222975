#pragma once
// Colour with lcms2: print pictures (four channels of ink) turned into sRGB
// through their own colour profile or a standard press profile, and what a
// colour profile describes, so that none is written with pixels it does not
// fit.

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QString>

#include <memory>

namespace imaging {

// The colour model an ICC profile describes, read from its header.
enum class ProfileSpace { Invalid, Grey, Rgb, Cmyk, Other };
ProfileSpace profileSpace(const QByteArray &icc);

// sRGB's profile (lcms2's own, version 4, under 1 KB): written with every
// picture that was turned into sRGB here.
QByteArray srgbProfile();

// An RGB profile for colours given as code points of ITU-T H.273 (colour
// primaries and transfer characteristics, as HEIF and AVIF files give them
// in place of a profile); empty where sRGB describes them or the codes are
// unknown. PQ and HLG curves are read as sRGB's.
QByteArray profileOfCodes(int primaries, int transfer);
// Turns a picture (Format_RGB32) described by the RGB profile icc into sRGB,
// in place. False, and the picture as it was, when icc is no usable RGB
// profile or lcms2 cannot build the transform.
bool rgbToSrgb(QImage &image, const QByteArray &icc);

// Where the press profile is read from: the U.S. web-offset (SWOP) profile
// that Debian's libgs-common installs. Ink without a usable profile of its
// own is read as printed under that standard.
QString pressProfilePath();

// Turns rows of ink values, as the JPEG decoder gives them (C, M, Y, K, a
// byte each), into sRGB. Pictures written by print programs (those with an
// Adobe marker) store ink inverted, 255 being no ink; others store 255 as
// full ink.
//
// The transform comes from a small cache shared by all threads: building one
// from a press profile's tables takes tens of milliseconds, and a batch of
// print pictures mostly shares one profile. A transform made without lcms2's
// one-pixel cache can be used by several threads at once.
class CmykToSrgb {
public:
    // Through embeddedProfile when it is a usable CMYK profile, else through
    // the press profile; without either, through the plain formula that
    // takes ink as perfect filters (colours come out too bright and too pure).
    CmykToSrgb(const QByteArray &embeddedProfile, bool inverted);
    CmykToSrgb() = default;

    // width pixels from ink (4 bytes each) into out (Format_RGB32).
    void convertRow(const uchar *ink, QRgb *out, int width) const;

    struct Transform; // an lcms2 transform, owned; defined where lcms2 is included

private:
    std::shared_ptr<const Transform> m_transform;
    bool m_inverted = false;
};

} // namespace imaging
