/*
 * Creates the imaging component and calls it. A factory set through setComponentFactory is used
 * when there is one. setMetadata puts one property, and convertPicture and checkPicture each call
 * one method through call with the same arguments. A failed call comes back raised, with its
 * failure described. An answered call comes back with the text the component returned, which the
 * engine reads as a refusal when it is not empty.
 */
#include "ImagingComponent.h"

namespace batch {
namespace {

ComponentFactory &componentFactory()
{
    // A function-local static that is empty until setComponentFactory replaces it; every later
    // creation goes through it.
    static ComponentFactory factory;
    return factory;
}

} // namespace

void setComponentFactory(ComponentFactory factory)
{
    componentFactory() = std::move(factory);
}

com::Created createImagingComponent()
{
    const QString progId = QString::fromLatin1(jangraphics::kProgId);
    // With no factory set, the object is created by its registered name.
    if (componentFactory())
        return componentFactory()(progId);
    return com::createObject(progId);
}

QString setMetadata(const com::ObjectPtr &component, jangraphics::Metadata metadata)
{
    com::ExcepInfo error;
    const com::HResult status =
        com::putProperty(component, jangraphics::kDispIdMetadata, QVariant::fromValue(qint32(metadata)), &error);
    // An empty string means the property was set.
    return com::failed(status) ? com::describeFailure(status, error) : QString();
}

namespace {

ConversionOutcome call(const com::ObjectPtr &component, com::DispId method, const ConversionRequest &request)
{
    // The fifth argument is always false here.
    QVariantList args{request.source, request.destination, request.width, request.height, false, request.quality};
    QVariant result;
    com::ExcepInfo error;
    const com::HResult status = com::callMethod(component, method, args, &result, &error);
    if (com::failed(status))
        return {true, com::describeFailure(status, error)};
    return {false, result.toString()};
}

} // namespace

ConversionOutcome convertPicture(const com::ObjectPtr &component, const ConversionRequest &request)
{
    return call(component, jangraphics::kDispIdConvertEx, request);
}

ConversionOutcome checkPicture(const com::ObjectPtr &component, const ConversionRequest &request)
{
    return call(component, jangraphics::kDispIdCheckEx, request);
}

} // namespace batch
