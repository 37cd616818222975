#pragma once
// What `skalvo convert --json` writes on standard output: one JSON object a
// line for each picture (and each path refused), in the order told, and the
// summary last. The keys are the program's interface to scripts: add, never
// rename.
//
// A name is a JSON text: bytes that are not valid UTF-8 are shown escaped
// (\xE4, as on the terminal), and then the name's own bytes are given beside
// it in base64 ("source_base64", "destination_base64"), so that a script
// gets the very name back: base64.b64decode(line["source_base64"]).

#include "BatchEngine.h"

#include <QByteArray>

namespace convert {

struct Refusal;

// A picture as the engine tells it. dryRun: its outcome is what would happen.
QByteArray pictureLine(const batch::Told &told, const QString &reason, bool dryRun);
// A path or picture refused before the run (failed).
QByteArray refusalLine(const Refusal &refusal, bool dryRun);
// An other file left alone, named by the dry run.
QByteArray otherFileLine(const QString &shownPath);

struct Totals {
    qint32 converted = 0;
    qint32 failed = 0;
    qint32 skipped = 0;
    qint64 otherFiles = 0;
    qint64 bytesIn = 0;  // of the pictures converted
    qint64 bytesOut = 0; // their outputs
    bool dryRun = false;
};
QByteArray summaryLine(const Totals &totals);

} // namespace convert
