#pragma once
// The root object of the imaging component library: its class factory and
// its self-registration.

#include "Component.h"

#include <QObject>

namespace jangraphics {

class JanGraphicsLibrary : public QObject, public com::IComponentLibrary {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SKALVO_COMPONENT_LIBRARY_IID FILE "janGraphics.json")
    Q_INTERFACES(com::IComponentLibrary)
public:
    com::HResult DllGetClassObject(const QUuid &clsid, com::ClassFactoryPtr *factory) override;
    com::HResult DllCanUnloadNow() override;
    com::HResult DllRegisterServer(const com::RegistrationContext &context) override;
    com::HResult DllUnregisterServer(const com::RegistrationContext &context) override;
};

} // namespace jangraphics
