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

// whenMissing: what to say when the component has no such method; empty: its own words.
ConversionOutcome call(const com::ObjectPtr &component, com::DispId method, const ConversionRequest &request,
                       const QString &whenMissing = {})
{
    QVariantList args{request.source, request.destination, request.width, request.height, false, request.quality};
    QVariant result;
    com::ExcepInfo error;
    const com::HResult status = com::callMethod(component, method, args, &result, &error);
    if (status == com::DISP_E_MEMBERNOTFOUND && !whenMissing.isEmpty())
        return {true, whenMissing};
    if (com::failed(status))
        return {true, com::describeFailure(status, error)};
    return {false, result.toString()};
}

} // namespace

ConversionOutcome convertPicture(const com::ObjectPtr &component, const ConversionRequest &request)
{
    if (request.maxBytes <= 0)
        return call(component, jangraphics::kDispIdConvertEx, request);
    QVariantList args{request.source, request.destination, request.width,    request.height,
                      false,          request.quality,     request.maxBytes, qint64(0)};
    QVariant result;
    com::ExcepInfo error;
    const com::HResult status = com::callMethod(component, jangraphics::kDispIdConvertWithinEx, args, &result, &error);
    if (status == com::DISP_E_MEMBERNOTFOUND)
        return {true, batch::messages::componentCannotFit()};
    if (com::failed(status))
        return {true, com::describeFailure(status, error)};
    ConversionOutcome outcome{false, result.toString()};
    if (outcome.written() && args.size() == 8) {
        outcome.width = args[2].toInt();
        outcome.height = args[3].toInt();
        outcome.quality = qint16(args[5].toInt());
        outcome.bytes = args[7].toLongLong();
    }
    return outcome;
}

ConversionOutcome checkPicture(const com::ObjectPtr &component, const ConversionRequest &request)
{
    return call(component, jangraphics::kDispIdCheckEx, request, batch::messages::componentCannotCheck());
}

} // namespace batch
