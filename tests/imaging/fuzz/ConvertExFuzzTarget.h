#pragma once
// One fuzz input through the imaging component's conversion, and the checks
// that make a wrong outcome a crash the fuzzer reports.

#include <QByteArray>
#include <QString>

namespace fuzz {

struct Outcome {
    bool converted = false;
    QString message; // the conversion's sentence when it refused the file
};

// Writes bytes to a scratch folder as `name`, converts it with convertEx to a
// JPEG in another scratch folder, and aborts (naming the file) unless: a
// success left exactly one whole JPEG of the asked size, and a refusal left
// no file at all and said why.
Outcome convertOne(const QByteArray &bytes, const QString &name);

// What the file being converted is, printed if the process dies on it.
void setCurrentInput(const QByteArray &description);

} // namespace fuzz
