/*
 * Implements the shared root of a component library. DllGetClassObject hands out a new
 * ClassFactory for the one served class, and every factory shares the root's lock counter.
 * DllCanUnloadNow reads that counter together with the class's live-object count. Registration
 * turns the served identity into a ClassRegistration and writes it to the named or default
 * registry. Host dialogs are routed to the library's own dialog seam.
 */
#include "com/ComponentLibrary.h"

#include "com/ComponentRegistry.h"
#include "com/DialogBridge.h"

namespace com {
namespace {

// Its locks keep the library loaded; an unlock without a lock is ignored.
class ClassFactory : public IClassFactory {
public:
    ClassFactory(HResult (*create)(ObjectPtr *, ExcepInfo *), std::shared_ptr<std::atomic<int>> locks)
        : m_create(create)
        , m_locks(std::move(locks))
    {
    }

    HResult createInstance(ObjectPtr *object, ExcepInfo *error) override
    {
        // A null destination is refused before the class's create function runs.
        if (!object)
            return E_INVALIDARG;
        return m_create(object, error);
    }

    HResult lockServer(bool lock) override
    {
        if (lock) {
            ++*m_locks;
            return S_OK;
        }
        // Decrements only while the count is positive. compare_exchange_weak reloads held when
        // another thread changed the count, so concurrent unlocks retry with the fresh value and
        // never take it below zero.
        int held = m_locks->load();
        while (held > 0 && !m_locks->compare_exchange_weak(held, held - 1)) {
        }
        return S_OK;
    }

private:
    HResult (*m_create)(ObjectPtr *, ExcepInfo *);
    std::shared_ptr<std::atomic<int>> m_locks;
};

ClassRegistration registrationOf(const ServedClass &served)
{
    ClassRegistration registration;
    registration.className = QString::fromLatin1(served.className);
    registration.progId = QString::fromLatin1(served.progId);
    registration.clsid = served.clsid;
    registration.description = QString::fromLatin1(served.description);
    registration.typeLibrary = served.typeLibrary;
    registration.typeLibraryVersion = QString::fromLatin1(served.typeLibraryVersion);
    registration.defaultInterface = served.defaultInterface;
    registration.eventInterface = served.eventInterface;
    registration.isControl = served.isControl;
    registration.miscStatus = served.miscStatus;
    // The picture is built only here, when registering; a null function leaves the registration's
    // bitmap at its default.
    if (served.toolboxBitmap)
        registration.toolboxBitmap = served.toolboxBitmap();
    return registration;
}

RegistrationContext withDefaultRegistry(RegistrationContext context)
{
    if (context.registryFile.isEmpty())
        context.registryFile = registryPath();
    return context;
}

} // namespace

ComponentLibrary::ComponentLibrary(const ServedClass &served)
    : m_served(served)
{
}

HResult ComponentLibrary::DllGetClassObject(const QUuid &clsid, ClassFactoryPtr *factory)
{
    if (!factory)
        return E_INVALIDARG;
    // Only the served class identifier is answered. Each request gets a new factory object, but
    // all of them share one lock counter.
    if (clsid != m_served.clsid)
        return CLASS_E_CLASSNOTAVAILABLE;
    *factory = std::make_shared<ClassFactory>(m_served.create, m_locks);
    return S_OK;
}

HResult ComponentLibrary::DllCanUnloadNow()
{
    // Both conditions must hold: one live object or one lock left gives S_FALSE.
    return m_served.liveObjects() == 0 && m_locks->load() == 0 ? S_OK : S_FALSE;
}

HResult ComponentLibrary::DllRegisterServer(const RegistrationContext &context)
{
    return registerClass(withDefaultRegistry(context), registrationOf(m_served));
}

HResult ComponentLibrary::DllUnregisterServer(const RegistrationContext &context)
{
    return unregisterClass(withDefaultRegistry(context), m_served.clsid);
}

void ComponentLibrary::setHostDialogs(IHostDialogs *dialogs)
{
    routeDialogsTo(dialogs);
}

} // namespace com
