/*
 * Provides an automation object with three methods (ConvertEx, CheckEx and ConvertWithinEx) and
 * two properties (Metadata and KeepTimes). getIdOfName maps a name to its dispatch id, and invoke
 * sends each id and call kind to a handler. The method handlers read their arguments through
 * readArguments. They then call imaging::convertPicture or imaging::checkEx with the instance's
 * budget and the current property values, and return the refusal's sentence as the result. A
 * malformed argument comes back as a failing HResult with ExcepInfo filled in, while a conversion
 * that fails still returns S_OK with a non-empty text. liveCount counts the instances that
 * currently exist.
 */
#include "Compendium.h"

#include "ConvertEx.h"
#include "Limits.h"
#include "Path.h"
#include "ProcessMemory.h"
#include "com/Variants.h"
#include "janGraphics/Identity.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace jangraphics {

namespace {

// Atomic because instances are created and destroyed on whichever thread the host uses;
// liveObjects reads it.
std::atomic<int> liveCount{0};

// The by-reference note comes after these counts, so ConvertEx and CheckEx accept 7 arguments and
// ConvertWithinEx accepts 9.
constexpr int kConvertExArgumentCount = 6;
constexpr int kConvertWithinExArgumentCount = 8;

// Fills ExcepInfo only when the caller gave one and always returns hr, so handlers can end with
// return fail(...).
com::HResult fail(com::ExcepInfo *error, com::HResult hr, const QString &description)
{
    if (error) {
        error->scode = hr;
        error->source = QString::fromLatin1(kProgId);
        error->description = description;
    }
    return hr;
}

// A path argument: text, as automation's callers pass it, or the path's own
// bytes, as the batch passes it, so that a name that is not UTF-8 is kept
// whole (each such byte held in the text, given back as itself when the
// file is opened).
bool toPath(const QVariant &value, QString *out)
{
    // Any type other than a byte array or text, numbers included, gives false, which readArguments
    // reports as a type mismatch.
    if (value.typeId() == QMetaType::QByteArray) {
        *out = filepath::Path::fromNative(value.toByteArray()).text();
        return true;
    }
    if (value.typeId() != QMetaType::QString)
        return false;
    *out = value.toString();
    return true;
}

// Accepts a real boolean, or any value com::toInteger takes over the whole qint64 range, where any
// non-zero number counts as true. For example, 2 gives true and 0 gives false.
bool toBoolean(const QVariant &value, bool *out)
{
    if (value.typeId() == QMetaType::Bool) {
        *out = value.toBool();
        return true;
    }
    // Starts at zero so that out is only written after a successful read.
    qint64 number = 0;
    if (com::failed(com::toInteger(value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                                   &number)))
        return false;
    *out = number != 0;
    return true;
}

// Mirrors the six leading arguments in order. reserved is read for every call but passed on only
// by CheckEx.
struct ConvertExArguments {
    QString source;
    QString destination;
    qint32 width = 0;
    qint32 height = 0;
    bool reserved = false;
    qint16 quality = 0;
};

// ConvertEx's and CheckEx's arguments, read alike; method names the one called.
com::HResult readArguments(const QVariantList &args, const QLatin1String &method, ConvertExArguments *out,
                           com::ExcepInfo *error, int count = kConvertExArgumentCount)
{
    // One more, by reference, is where the note of what was left out is given back.
    if (args.size() != count && args.size() != count + 1) {
        // Example: ConvertEx with 8 arguments fails with "ConvertEx takes 6 arguments, not 8.";
        // with 7 it is accepted.
        return fail(error, com::DISP_E_BADPARAMCOUNT,
                    QStringLiteral("%1 takes %2 arguments, not %3.").arg(method).arg(count).arg(args.size()));
    }
    // Positions are 1-based, as the caller counts the arguments.
    auto mismatch = [error, &method](int position, const char *expected) {
        return fail(error, com::DISP_E_TYPEMISMATCH,
                    QStringLiteral("Argument %1 of %2 must be %3.").arg(position).arg(method, QLatin1String(expected)));
    };
    // An overflow is reported as out of range, so a caller can tell a too-large number from a
    // value of the wrong kind. Example: a width beyond qint32 gives "Argument 3 of ConvertEx is
    // out of range."
    auto numberFailure = [error, &method, &mismatch](com::HResult hr, int position, const char *expected) {
        if (hr == com::DISP_E_OVERFLOW)
            return fail(error, hr, QStringLiteral("Argument %1 of %2 is out of range.").arg(position).arg(method));
        return mismatch(position, expected);
    };
    // The arguments are read in order, and the first bad one ends the call; out may then hold the
    // earlier fields only.
    if (!toPath(args[0], &out->source))
        return mismatch(1, "a text");
    if (!toPath(args[1], &out->destination))
        return mismatch(2, "a text");
    if (com::HResult hr = com::toInt32(args[2], &out->width); com::failed(hr))
        return numberFailure(hr, 3, "a number");
    if (com::HResult hr = com::toInt32(args[3], &out->height); com::failed(hr))
        return numberFailure(hr, 4, "a number");
    if (!toBoolean(args[4], &out->reserved))
        return mismatch(5, "a boolean");
    // Quality is read as a 16-bit integer; any range check on its value is left to the conversion.
    if (com::HResult hr = com::toInt16(args[5], &out->quality); com::failed(hr))
        return numberFailure(hr, 6, "a number");
    return com::S_OK;
}

// A value outside the enum falls to All. metadataProperty only stores 0 to 2, so the default case
// in practice serves KeepMetadata.
imaging::MetadataKept keptMetadata(qint32 choice)
{
    switch (choice) {
    case WithoutLocation: return imaging::MetadataKept::WithoutLocation;
    case ColourProfileOnly: return imaging::MetadataKept::ColourProfileOnly;
    default: return imaging::MetadataKept::All;
    }
}

} // namespace

// Each instance gets its own budget of kConversionBudgetBytes, and that budget is passed to every
// conversion and check it runs.
Compendium::Compendium() : m_budget(imaging::kConversionBudgetBytes)
{
    // Before the batch's workers first allocate: see keepLargeBlocksForReuse.
    imaging::keepLargeBlocksForReuse();
    // Counted only after the setup above has run.
    ++liveCount;
}

Compendium::~Compendium()
{
    --liveCount;
}

int Compendium::liveObjects()
{
    return liveCount.load();
}

// Interfaces are matched by their name text; IDispatch and IUnknown both yield the same pointer,
// and any other name gives null.
void *Compendium::queryInterface(const char *iid)
{
    if (std::strcmp(iid, com::IDispatch::IID) == 0 || std::strcmp(iid, "IUnknown") == 0)
        return static_cast<com::IDispatch *>(this);
    return nullptr;
}

// Matching ignores case, so "convertex" and "CONVERTEX" both give kDispIdConvertEx.
com::HResult Compendium::getIdOfName(const QString &name, com::DispId *id)
{
    if (name.compare(QLatin1String("ConvertEx"), Qt::CaseInsensitive) == 0) {
        *id = kDispIdConvertEx;
        return com::S_OK;
    }
    if (name.compare(QLatin1String("CheckEx"), Qt::CaseInsensitive) == 0) {
        *id = kDispIdCheckEx;
        return com::S_OK;
    }
    if (name.compare(QLatin1String("Metadata"), Qt::CaseInsensitive) == 0) {
        *id = kDispIdMetadata;
        return com::S_OK;
    }
    if (name.compare(QLatin1String("ConvertWithinEx"), Qt::CaseInsensitive) == 0) {
        *id = kDispIdConvertWithinEx;
        return com::S_OK;
    }
    if (name.compare(QLatin1String("KeepTimes"), Qt::CaseInsensitive) == 0) {
        *id = kDispIdKeepTimes;
        return com::S_OK;
    }
    return com::DISP_E_UNKNOWNNAME;
}

// The methods answer only a Method call; for example, ConvertEx invoked as a property read gets
// DISP_E_MEMBERNOTFOUND. Metadata and KeepTimes take any kind, and their handlers separate a put
// from a read.
com::HResult Compendium::invoke(com::DispId id, com::InvokeKind kind, QVariantList &args, QVariant *result,
                                com::ExcepInfo *error)
{
    if (id == kDispIdConvertEx && kind == com::InvokeKind::Method)
        return convert(args, result, error);
    if (id == kDispIdCheckEx && kind == com::InvokeKind::Method)
        return check(args, result, error);
    if (id == kDispIdMetadata)
        return metadataProperty(kind, args, result, error);
    if (id == kDispIdConvertWithinEx && kind == com::InvokeKind::Method)
        return convertWithin(args, result, error);
    if (id == kDispIdKeepTimes)
        return keepTimesProperty(kind, args, result, error);
    return fail(error, com::DISP_E_MEMBERNOTFOUND, QStringLiteral("The component has no such member."));
}

// Returns S_OK whenever the arguments read. The result holds the conversion's error text, which is
// empty on success.
com::HResult Compendium::convert(QVariantList &args, QVariant *result, com::ExcepInfo *error)
{
    ConvertExArguments call;
    if (com::HResult hr = readArguments(args, QLatin1String("ConvertEx"), &call, error); com::failed(hr))
        return hr;
    // Passes 0 in the byte-limit place, where ConvertWithinEx always passes at least 1. The
    // property values are loaded once, so a change made during the call does not affect it.
    const imaging::Written written = imaging::convertPicture(
        {call.source, call.destination, QSize(call.width, call.height), call.quality, 0,
         keptMetadata(m_metadata.load()), m_keepTimes.load()},
        m_budget);
    // The note goes to the seventh argument only on success and only when the caller gave one.
    if (written.error.isEmpty() && args.size() > kConvertExArgumentCount)
        args[kConvertExArgumentCount] = written.note;
    if (result)
        *result = QVariant(written.error);
    return com::S_OK;
}

com::HResult Compendium::convertWithin(QVariantList &args, QVariant *result, com::ExcepInfo *error)
{
    const QLatin1String method("ConvertWithinEx");
    ConvertExArguments call;
    if (com::HResult hr = readArguments(args, method, &call, error, kConvertWithinExArgumentCount); com::failed(hr))
        return hr;
    qint64 maxBytes = 0;
    // The lower bound of 1 makes 0 or a negative size fail as an overflow. For example, 0 gives
    // "Argument 7 of ConvertWithinEx must be a number of bytes above 0."
    const com::HResult hr = com::toInteger(args[6], 1, std::numeric_limits<qint64>::max(), &maxBytes);
    if (hr == com::DISP_E_OVERFLOW)
        return fail(error, hr, QStringLiteral("Argument 7 of %1 must be a number of bytes above 0.").arg(method));
    if (com::failed(hr))
        return fail(error, com::DISP_E_TYPEMISMATCH, QStringLiteral("Argument 7 of %1 must be a number.").arg(method));
    const imaging::Written written = imaging::convertPicture(
        {call.source, call.destination, QSize(call.width, call.height), call.quality, maxBytes,
         keptMetadata(m_metadata.load()), m_keepTimes.load()},
        m_budget);
    // By-reference arguments change only on success; on failure the caller's values stay as they
    // were.
    if (written.error.isEmpty()) {
        // By reference, as automation gives results beside the returned one.
        args[2] = qint32(written.size.width());
        args[3] = qint32(written.size.height());
        // Argument 6 receives the quality actually used, which may be below the one asked for.
        args[5] = qint16(written.quality);
        args[7] = qint64(written.bytes);
        if (args.size() > kConvertWithinExArgumentCount)
            args[kConvertWithinExArgumentCount] = written.note;
    }
    if (result)
        *result = QVariant(written.error);
    return com::S_OK;
}

// Any call kind other than a put is treated as a read, so a Method call with no arguments reads
// the value.
com::HResult Compendium::keepTimesProperty(com::InvokeKind kind, QVariantList &args, QVariant *result,
                                           com::ExcepInfo *error)
{
    if (kind == com::InvokeKind::PropertyPut) {
        if (args.size() != 1)
            return fail(error, com::DISP_E_BADPARAMCOUNT, QStringLiteral("KeepTimes takes one value."));
        bool keep = false;
        if (!toBoolean(args.first(), &keep))
            return fail(error, com::DISP_E_TYPEMISMATCH, QStringLiteral("KeepTimes must be a boolean."));
        // Stored atomically and read at the start of each conversion, so it applies from the next
        // call on.
        m_keepTimes.store(keep);
        return com::S_OK;
    }
    if (!args.isEmpty())
        return fail(error, com::DISP_E_BADPARAMCOUNT, QStringLiteral("Reading KeepTimes takes no arguments."));
    if (result)
        *result = QVariant(m_keepTimes.load());
    return com::S_OK;
}

// Accepts the optional seventh argument like ConvertEx, but never writes anything back to it.
com::HResult Compendium::check(QVariantList &args, QVariant *result, com::ExcepInfo *error)
{
    ConvertExArguments call;
    if (com::HResult hr = readArguments(args, QLatin1String("CheckEx"), &call, error); com::failed(hr))
        return hr;
    // Runs only the checks and answers with the same sentence ConvertEx would give, or "" when
    // ConvertEx would go on to decode.
    const QString outcome = imaging::checkEx(call.source, call.destination, call.width, call.height, call.reserved,
                                             call.quality, m_budget);
    if (result)
        *result = QVariant(outcome);
    return com::S_OK;
}

com::HResult Compendium::metadataProperty(com::InvokeKind kind, QVariantList &args, QVariant *result,
                                          com::ExcepInfo *error)
{
    if (kind == com::InvokeKind::PropertyPut) {
        if (args.size() != 1)
            return fail(error, com::DISP_E_BADPARAMCOUNT, QStringLiteral("Metadata takes one value."));
        qint64 value = 0;
        // The range is 0 to 2, the enum's values. Example: 3 fails as an overflow and is reported
        // as E_INVALIDARG with the list of allowed values.
        const com::HResult hr = com::toInteger(args.first(), KeepMetadata, ColourProfileOnly, &value);
        if (hr == com::DISP_E_OVERFLOW) {
            return fail(error, com::E_INVALIDARG,
                        QStringLiteral("Metadata must be %1 (keep), %2 (without location) or %3 (colour profile "
                                       "only).")
                            .arg(int(KeepMetadata))
                            .arg(int(WithoutLocation))
                            .arg(int(ColourProfileOnly)));
        }
        if (com::failed(hr))
            return fail(error, com::DISP_E_TYPEMISMATCH, QStringLiteral("Metadata must be a number."));
        // Holds for the whole instance; each later conversion turns it into MetadataKept through
        // keptMetadata.
        m_metadata.store(qint32(value));
        return com::S_OK;
    }
    // A property read may come as a call without arguments.
    if (!args.isEmpty())
        return fail(error, com::DISP_E_BADPARAMCOUNT, QStringLiteral("Reading Metadata takes no arguments."));
    // Returned as a 32-bit integer, the enum's underlying type.
    if (result)
        *result = QVariant(qint32(m_metadata.load()));
    return com::S_OK;
}

} // namespace jangraphics
