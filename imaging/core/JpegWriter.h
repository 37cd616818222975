#pragma once
// Encoding the result as a JPEG in memory with libjpeg, with the metadata
// that the picture keeps from its source.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace imaging {

// Written in this order after the JFIF header; empty ones are left out.
struct JpegMetadata {
    QByteArray exif;       // an APP1 payload from "Exif\0\0" on, already made right for the output
    QByteArray xmp;        // an APP1 payload from the XMP signature on, already made right for the output
    QList<QByteArray> extendedXmp; // APP1 payloads, as stored
    QByteArray iccProfile; // the colour profile (the image's own when empty), left out unless it fits the pixels
    QList<QByteArray> iptc; // APP13 payloads, as stored
    QList<QByteArray> comments;
};

// The JPEG file's bytes; empty with error set when encoding fails.
QByteArray encodeJpeg(const QImage &image, int quality, const JpegMetadata &metadata, QString *error);

} // namespace imaging
