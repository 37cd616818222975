#pragma once
// The root object of a component library, one piece for every library: the
// class factory of the library's class, the unload check, self-registration
// and the host's dialogs. A library's plugin class derives from it, carries
// the library's metadata and names the class it serves.

#include "com/Registration.h"

#include <atomic>
#include <memory>

namespace com {

// The one class a component library serves: its identity, as the library's
// Identity.h writes it, and how its objects are made and counted.
struct ServedClass {
    const char *className = nullptr;
    const char *progId = nullptr;
    QUuid clsid{};
    const char *description = nullptr; // the library description
    QUuid typeLibrary{};
    const char *typeLibraryVersion = nullptr;
    QUuid defaultInterface{};
    QUuid eventInterface{}; // null when the class raises no events
    bool isControl = false;
    quint32 miscStatus = 0;
    // Base64 of the toolbox picture, asked for only when registering; none when null.
    QString (*toolboxBitmap)() = nullptr;
    // A new instance, or a failure status with what the class can say about it.
    HResult (*create)(ObjectPtr *object, ExcepInfo *error) = nullptr;
    // The library's objects still alive.
    int (*liveObjects)() = nullptr;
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
