#pragma once
// The root object of a component library, one piece for every library: the
// class factory of the library's class, the unload check, self-registration
// and the host's dialogs. A library's plugin class derives from it, carries
// the library's metadata and names the class it serves.

#include "com/Registration.h"

#include <atomic>
#include <memory>

namespace com {

// The one class a component library serves.
struct ServedClass {
    QUuid clsid;
    // What the library records about the class; asked only when registering.
    ClassRegistration (*registration)();
    // A new instance, or a failure status with what the class can say about it.
    HResult (*create)(ObjectPtr *object, ExcepInfo *error);
    // The library's objects still alive.
    int (*liveObjects)();
};

class ComponentLibrary : public IComponentLibrary {
public:
    explicit ComponentLibrary(const ServedClass &served);

    HResult DllGetClassObject(const QUuid &clsid, ClassFactoryPtr *factory) override;
    // S_OK while no object of the library and no lock on its factory exists.
    HResult DllCanUnloadNow() override;
    // An empty registry file in the context means the default registry.
    HResult DllRegisterServer(const RegistrationContext &context) override;
    HResult DllUnregisterServer(const RegistrationContext &context) override;
    // Routes the library's own dialog seam to the host's.
    void setHostDialogs(IHostDialogs *dialogs) override;

private:
    ServedClass m_served;
    // Shared with the factories handed out, which may outlive a call.
    std::shared_ptr<std::atomic<int>> m_locks = std::make_shared<std::atomic<int>>(0);
};

} // namespace com
