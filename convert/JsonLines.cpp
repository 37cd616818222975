/*
 * Builds the one-line JSON records that a run writes: one for each picture, each refusal and each
 * other file, and a closing summary. Each record goes through jsonLine, which ends it with a
 * newline. Names go through putName, which adds a base64 twin key when the bytes are not valid
 * UTF-8. Sizes and counts are added only when known, so a missing key means unknown. Outcome texts
 * switch to their "would" forms in a dry run.
 */
#include "JsonLines.h"

#include "ConvertSources.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace convert {
namespace {

void putName(QJsonObject &object, const QString &key, const filepath::Path &name)
{
    // An empty name writes no key at all, so a picture without a destination has no "destination"
    // key.
    if (name.isEmpty())
        return;
    object.insert(key, name.shown());
    // The twin key is the key plus "_base64", for example "destination_base64", holding the name's
    // own bytes.
    if (!name.isValidUtf8())
        object.insert(key + QLatin1String("_base64"), QString::fromLatin1(name.native().toBase64()));
}

void putSize(QJsonObject &object, const char *width, const char *height, const QSize &size)
{
    // An invalid or zero-area size adds neither key, so a 0 x 10 size leaves out both width and
    // height.
    if (!size.isValid() || size.isEmpty())
        return;
    object.insert(QLatin1String(width), size.width());
    object.insert(QLatin1String(height), size.height());
}

QByteArray jsonLine(const QJsonObject &object)
{
    // Compact keeps the whole object on one line, and the added newline ends that line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString outcomeOf(const batch::Told &told, bool dryRun)
{
    using Kind = batch::Told::Kind;
    switch (told.kind) {
    case Kind::Converted: return dryRun ? QStringLiteral("would convert") : QStringLiteral("converted");
    case Kind::LeftOut: return QStringLiteral("skipped");
    // Any kind other than Converted or LeftOut counts as a failure.
    default: return dryRun ? QStringLiteral("would fail") : QStringLiteral("failed");
    }
}

} // namespace

QByteArray pictureLine(const batch::Told &told, const QString &reason, bool dryRun)
{
    QJsonObject object;
    putName(object, QStringLiteral("source"), told.picture.source());
    putName(object, QStringLiteral("destination"), told.destination);
    object.insert(QLatin1String("outcome"), outcomeOf(told, dryRun));
    if (!reason.isEmpty())
        object.insert(QLatin1String("reason"), reason);
    putSize(object, "width_in", "height_in", told.sourceSize);
    // The written size is preferred; newSize is used only while writtenSize is invalid.
    putSize(object, "width_out", "height_out", told.writtenSize.isValid() ? told.writtenSize : told.newSize);
    // Negative counts mean unknown and are left out; zero is written, while quality must be
    // positive.
    if (told.bytesIn >= 0)
        object.insert(QLatin1String("bytes_in"), told.bytesIn);
    if (told.bytesOut >= 0)
        object.insert(QLatin1String("bytes_out"), told.bytesOut);
    if (told.quality > 0)
        object.insert(QLatin1String("quality"), told.quality);
    if (told.milliseconds >= 0)
        object.insert(QLatin1String("milliseconds"), told.milliseconds);
    if (!told.note.isEmpty())
        object.insert(QLatin1String("note"), told.note);
    return jsonLine(object);
}

QByteArray refusalLine(const Refusal &refusal, bool dryRun)
{
    QJsonObject object;
    // The refusal's path is shown already; its bytes are what was given.
    object.insert(QLatin1String("source"), refusal.path);
    // An empty given path gets no base64 key even though "source" is still written.
    if (!refusal.given.isEmpty() && !refusal.given.isValidUtf8())
        object.insert(QLatin1String("source_base64"), QString::fromLatin1(refusal.given.native().toBase64()));
    object.insert(QLatin1String("outcome"), dryRun ? QStringLiteral("would fail") : QStringLiteral("failed"));
    object.insert(QLatin1String("reason"), refusal.reason);
    return jsonLine(object);
}

QByteArray otherFileLine(const QString &shownPath)
{
    QJsonObject object;
    object.insert(QLatin1String("source"), shownPath);
    object.insert(QLatin1String("outcome"), QStringLiteral("left alone"));
    object.insert(QLatin1String("reason"), QStringLiteral("not a picture Skalvo reads"));
    return jsonLine(object);
}

QByteArray summaryLine(const Totals &totals)
{
    QJsonObject object;
    object.insert(QLatin1String("summary"), true);
    object.insert(QLatin1String("dry_run"), totals.dryRun);
    object.insert(QLatin1String("converted"), totals.converted);
    object.insert(QLatin1String("failed"), totals.failed);
    object.insert(QLatin1String("skipped"), totals.skipped);
    object.insert(QLatin1String("other_files"), totals.otherFiles);
    object.insert(QLatin1String("bytes_in"), totals.bytesIn);
    // In a dry run nothing is written, so bytes_out is left out rather than given as zero.
    if (!totals.dryRun)
        object.insert(QLatin1String("bytes_out"), totals.bytesOut);
    return jsonLine(object);
}

} // namespace convert
