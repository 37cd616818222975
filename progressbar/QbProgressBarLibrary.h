#pragma once
// The library's exports: the class factory of qbProgress, the unload check
// and self-registration in the component registry.

#include <Component.h>

#include <QObject>

namespace qb {

class QbProgressBarLibrary : public QObject, public com::IComponentLibrary {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SKALVO_COMPONENT_LIBRARY_IID FILE "qbProgressBar.json")
    Q_INTERFACES(com::IComponentLibrary)

public:
    com::HResult DllGetClassObject(const QUuid &clsid, com::ClassFactoryPtr *factory) override;
    com::HResult DllCanUnloadNow() override;
    com::HResult DllRegisterServer(const com::RegistrationContext &context) override;
    com::HResult DllUnregisterServer(const com::RegistrationContext &context) override;
};

} // namespace qb
