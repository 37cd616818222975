#pragma once
// Conversions of late-bound arguments as automation makes them: a value is
// coerced to the width a member takes, or the call fails with an overflow or
// type-mismatch status.

#include "com/Component.h"

namespace com {

// Integral value of a number, a boolean (1/0) or a text holding a number;
// doubles round to nearest with halves to even; an empty variant is 0.
HResult toInteger(const QVariant &value, qint64 min, qint64 max, qint64 *out);
HResult toInt16(const QVariant &value, qint16 *out);
HResult toInt32(const QVariant &value, qint32 *out);
// A 32-bit colour: any value from -2^31 to 2^32-1, kept as its bit pattern.
HResult toUInt32Bits(const QVariant &value, quint32 *out);

// Values equal as automation compares them: numbers by value, whatever their
// width; everything else as QVariant compares.
bool sameValue(const QVariant &a, const QVariant &b);

// A command-line argument as a value: "123" an integer, "1.5" a double,
// "true"/"false" a boolean, "s:text" the text "text", anything else text.
QVariant parseArgument(const QString &text);

// A value as text for printing: text as it is, numbers in plain decimal,
// booleans as true/false, an empty variant as the empty text.
QString formatValue(const QVariant &value);

// "0x" and eight upper-case hexadecimal digits, e.g. 0x0002C191.
QString hex32(quint32 value);

} // namespace com
