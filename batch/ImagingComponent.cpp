#include "ImagingComponent.h"

#include "BatchMessages.h"

namespace batch {

com::Created createImagingComponent(const ComponentFactory &factory)
{
    const QString progId = QString::fromLatin1(jangraphics::kProgId);
    if (factory)
        return factory(progId);
    return com::createObject(progId);
}

QString setMetadata(const com::ObjectPtr &component, jangraphics::Metadata metadata)
{
    com::ExcepInfo error;
    const com::HResult status =
        com::putProperty(component, jangraphics::kDispIdMetadata, QVariant::fromValue(qint32(metadata)), &error);
    return com::failed(status) ? com::describeFailure(status, error) : QString();
}

QString setKeepTimes(const com::ObjectPtr &component, bool keep)
{
    com::ExcepInfo error;
    const com::HResult status = com::putProperty(component, jangraphics::kDispIdKeepTimes, QVariant(keep), &error);
    return com::failed(status) ? com::describeFailure(status, error) : QString();
}

namespace {

// The component's sentence names the files it was handed, in quotes, as its
// text (a byte that is not UTF-8 held, as it reads its arguments); people
// read the paths they know. Deliberate: the one place a sentence from
// outside the program is given the names people know, since the component
// can only name what it is handed, and it is handed open files.
QString forPeople(QString sentence, const filepath::Path &handed, const QString &shown)
{
    if (shown.isEmpty())
        return sentence;
    const QString quoted = QLatin1Char('"') + handed.text() + QLatin1Char('"');
    return sentence.replace(quoted, QLatin1Char('"') + shown + QLatin1Char('"'));
}

ConversionOutcome told(bool raised, const QString &sentence, const ConversionRequest &request)
{
    // The destination first: it lies under the open folder, which may be
    // the open picture's own number written longer.
    const QString named = forPeople(sentence, request.destination, request.shownDestination);
    return {raised, forPeople(named, request.source, request.shownSource)};
}

// whenMissing: what to say when the component has no such method; empty: its own words.
ConversionOutcome call(const com::ObjectPtr &component, com::DispId method, const ConversionRequest &request,
                       const QString &whenMissing = {})
{
    QVariantList args{request.source.native(), request.destination.native(), request.width, request.height, false,
                      request.quality};
    // ConvertEx gives back what it left out unasked.
    if (method == jangraphics::kDispIdConvertEx && request.asksNotes)
        args.append(QString());
    QVariant result;
    com::ExcepInfo error;
    com::HResult status = com::callMethod(component, method, args, &result, &error);
    if (status == com::DISP_E_BADPARAMCOUNT && args.size() > 6) {
        // A component that takes only the six arguments.
        args.removeLast();
        status = com::callMethod(component, method, args, &result, &error);
    }
    if (status == com::DISP_E_MEMBERNOTFOUND && !whenMissing.isEmpty())
        return {true, whenMissing};
    if (com::failed(status))
        return told(true, com::describeFailure(status, error), request);
    ConversionOutcome outcome = told(false, result.toString(), request);
    if (outcome.written() && args.size() > 6)
        outcome.note = args[6].toString();
    return outcome;
}

} // namespace

ConversionOutcome convertPicture(const com::ObjectPtr &component, const ConversionRequest &request)
{
    if (request.maxBytes <= 0)
        return call(component, jangraphics::kDispIdConvertEx, request);
    QVariantList args{request.source.native(), request.destination.native(), request.width,    request.height,
                      false,                   request.quality,                request.maxBytes, qint64(0)};
    if (request.asksNotes)
        args.append(QString());
    QVariant result;
    com::ExcepInfo error;
    com::HResult status = com::callMethod(component, jangraphics::kDispIdConvertWithinEx, args, &result, &error);
    if (status == com::DISP_E_BADPARAMCOUNT && args.size() > 8) {
        // A component that takes only the eight arguments.
        args.removeLast();
        status = com::callMethod(component, jangraphics::kDispIdConvertWithinEx, args, &result, &error);
    }
    if (status == com::DISP_E_MEMBERNOTFOUND)
        return {true, batch::messages::componentCannotFit()};
    if (com::failed(status))
        return told(true, com::describeFailure(status, error), request);
    ConversionOutcome outcome = told(false, result.toString(), request);
    if (outcome.written() && args.size() >= 8) {
        outcome.width = args[2].toInt();
        outcome.height = args[3].toInt();
        outcome.quality = qint16(args[5].toInt());
        outcome.bytes = args[7].toLongLong();
        outcome.note = args.value(8).toString();
    }
    return outcome;
}

ConversionOutcome checkPicture(const com::ObjectPtr &component, const ConversionRequest &request)
{
    return call(component, jangraphics::kDispIdCheckEx, request, batch::messages::componentCannotCheck());
}

} // namespace batch
