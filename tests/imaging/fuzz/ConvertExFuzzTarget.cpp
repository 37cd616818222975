/*
 * Feeds one input through imaging::convertEx and turns any outcome that breaks the conversion's
 * promises into an abort, so libFuzzer or the test driver records it as a crash. convertOne writes
 * the bytes into one scratch folder, asks for a JPEG in a second one, then inspects what is left
 * there. Both folders live for the whole process, and each passing call empties them again.
 * g_currentInput is shared by setCurrentInput, fail and the sanitizer death callback, so whatever
 * dies is reported with the description stored last.
 */
#include "ConvertExFuzzTarget.h"

#include "ConvertEx.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <sanitizer/common_interface_defs.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

namespace {

// Set before each input on the converting thread; the death callback only reads it.
char g_currentInput[512] = "the input libFuzzer gave (saved by libFuzzer as crash-...)";

// Installed as the sanitizer's death callback in convertOne. It names whatever setCurrentInput
// stored last, or the default text when nothing called it, as under libFuzzer.
void reportCurrentInput()
{
    std::fprintf(stderr, "fuzz_convertex: the process died converting %s\n", g_currentInput);
}

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "fuzz_convertex: %s\n  while converting %s\n", qPrintable(what), g_currentInput);
    std::fflush(stderr);
    std::abort();
}

struct Scratch {
    QTemporaryDir inputs;
    QTemporaryDir outputs;
};

Scratch &scratch()
{
    // Made on first use and kept for the process, so every input reuses the same two folders. A
    // folder that could not be made ends the run at once.
    static Scratch folders;
    if (!folders.inputs.isValid() || !folders.outputs.isValid())
        fail(QStringLiteral("no scratch folder could be made"));
    return folders;
}

} // namespace

void setCurrentInput(const QByteArray &description)
{
    // qstrncpy copies at most 511 characters and always ends the buffer with a zero, so a longer
    // description is cut short instead of overrunning it.
    qstrncpy(g_currentInput, description.constData(), sizeof g_currentInput);
}

Outcome convertOne(const QByteArray &bytes, const QString &name)
{
    // The static's initialiser runs only on the first call, so the callback is installed once per
    // process.
    static const bool callbackSet = [] {
        __sanitizer_set_death_callback(reportCurrentInput);
        return true;
    }();
    Q_UNUSED(callbackSet);

    Scratch &folders = scratch();
    const QString source = folders.inputs.filePath(name);
    {
        // The inner scope closes the file before conversion, so the converter sees every written
        // byte. A short write or failed flush aborts, because the run would otherwise test
        // different bytes.
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
            || !file.flush()) {
            fail(QStringLiteral("the input could not be written"));
        }
    }
    // The asked size follows the input so that small and large scales both occur.
    const qint32 width = 8 + qint32(bytes.size() % 57);
    // For example, a 100-byte input asks for 8 + 100 % 57 = 51 by 6 + 100 % 31 = 13 pixels. Widths
    // span 8 to 64 and heights 6 to 36.
    const qint32 height = 6 + qint32(bytes.size() % 31);
    const QString destination = folders.outputs.filePath(QStringLiteral("out.jpg"));

    const QString message = imaging::convertEx(source, destination, width, height, false, 70);

    // Hidden entries are listed too, so a stray temporary file left by the converter counts as a
    // leftover.
    const QStringList left = QDir(folders.outputs.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // An empty message is the only sign of success.
    Outcome outcome{message.isEmpty(), message};
    if (outcome.converted) {
        if (left != QStringList{QStringLiteral("out.jpg")})
            fail(QStringLiteral("success, but the output folder holds: %1").arg(left.join(QStringLiteral(", "))));
        QImageReader written(destination);
        if (written.format() != "jpeg" || written.size() != QSize(width, height) || written.read().isNull())
            fail(QStringLiteral("success, but out.jpg is not a whole %1 x %2 JPEG").arg(width).arg(height));
        // Removing the output keeps the folder empty for the next call's leftover check.
        QFile::remove(destination);
    } else {
        if (!left.isEmpty())
            fail(QStringLiteral("refused (%1), but left: %2").arg(message, left.join(QStringLiteral(", "))));
        // A refusal passes if its sentence names either path.
        if (!message.contains(source) && !message.contains(destination))
            fail(QStringLiteral("the refusal does not name the file: %1").arg(message));
    }
    QFile::remove(source);
    return outcome;
}

} // namespace fuzz

// libFuzzer's entry point; the standalone driver calls it too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // QCoreApplication keeps references to argc and argv, so they are static and outlive this
    // call.
    static int argc = 1;
    static char name[] = "fuzz_convertex";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives as long as the process, as libFuzzer gives no end hook
    // fromRawData wraps libFuzzer's buffer without copying it. The wrapper is used only during
    // this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    fuzz::convertOne(bytes, QStringLiteral("input"));
    return 0;
}
