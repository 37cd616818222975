#pragma once
// The batch's imaging component: created by its programmatic identifier,
// told which metadata to keep, and asked to convert one picture by the
// dispatch identifier of ConvertEx. Tests hand in a factory of their own.

#include "Path.h"
#include "com/Automation.h"
#include "janGraphics/Identity.h"

#include <functional>

namespace batch {

using ComponentFactory = std::function<com::Created(const QString &progId)>;

// A new instance of the imaging component, or why there is none: made by
// factory, or by com::createObject when factory is empty.
com::Created createImagingComponent(const ComponentFactory &factory = {});

// Sets which of the sources' metadata the written pictures keep. Empty on
// success, else why the component cannot honour it.
QString setMetadata(const com::ObjectPtr &component, jangraphics::Metadata metadata);

// Gives the written pictures their sources' times (the property KeepTimes).
// Empty on success, else why the component cannot.
QString setKeepTimes(const com::ObjectPtr &component, bool keep);

// The component is handed both paths as their bytes (its path arguments take
// a byte array as well as text), so a name that is not UTF-8 reaches it whole.
struct ConversionRequest {
    filepath::Path source;
    filepath::Path destination;
    qint32 width = 0;
    qint32 height = 0;
    qint16 quality = 70; // the JPEG quality, 1-100
    // Above 0: the most bytes the written file may take (ConvertWithinEx).
    qint64 maxBytes = 0;
    // How people know the two files, where what is handed is an open file or
    // a name under an open folder (/proc/self/fd/N): the component's
    // sentence names what it was handed, and is told naming these. Empty:
    // the paths handed are the people's.
    QString shownSource = QString();
    QString shownDestination = QString();
    // Ask the component what of the source it left out unasked (one argument
    // more, by reference); the window calls ConvertEx with its six alone.
    bool asksNotes = false;
};

struct ConversionOutcome {
    // The call itself failed (the component raised an error); failure says why.
    bool raised = false;
    // Empty when the picture was written; else why not, in one readable sentence.
    QString failure;
    // With maxBytes, once written: what the component chose.
    qint32 width = 0;
    qint32 height = 0;
    qint16 quality = 0;
    qint64 bytes = 0;
    // Once written: what of the source was left out unasked, a short clause; empty when nothing was.
    QString note = QString();
    qint64 milliseconds = -1; // filled in by the batch

    bool written() const { return !raised && failure.isEmpty(); }
};

// ConvertEx(source, destination, width, height, false, quality); the window
// always asks for the quality 70. With maxBytes, ConvertWithinEx with the
// same and the limit. Safe to call from several threads at once.
ConversionOutcome convertPicture(const com::ObjectPtr &component, const ConversionRequest &request);

// CheckEx with the same arguments: what ConvertEx would answer before it
// decodes, without writing anything. Empty failure when it would go on to
// decode the picture. A component without CheckEx raises: nothing can be
// promised then. Safe to call from several threads at once.
ConversionOutcome checkPicture(const com::ObjectPtr &component, const ConversionRequest &request);

} // namespace batch
