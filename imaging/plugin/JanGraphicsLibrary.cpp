#include "JanGraphicsLibrary.h"

#include "Compendium.h"
#include "Identity.h"
#include "Registration.h"

#include <atomic>
#include <memory>
#include <new>

namespace jangraphics {

namespace {

std::atomic<int> serverLocks{0};

class CompendiumFactory : public com::LockingClassFactory {
public:
    CompendiumFactory() : LockingClassFactory(serverLocks) {}

    com::HResult createInstance(com::ObjectPtr *object, com::ExcepInfo *error) override
    {
        if (!object)
            return com::E_INVALIDARG;
        try {
            *object = std::make_shared<Compendium>();
        } catch (const std::bad_alloc &) {
            if (error)
                error->description = QStringLiteral("Not enough memory to create the imaging component.");
            return com::E_OUTOFMEMORY;
        }
        return com::S_OK;
    }
};

com::ClassRegistration compendiumRegistration()
{
    com::ClassRegistration registration;
    registration.className = QString::fromLatin1(kClassName);
    registration.progId = QString::fromLatin1(kProgId);
    registration.clsid = kCompendiumClsid;
    registration.description = QString::fromLatin1(kDescription);
    registration.typeLibrary = kTypeLibrary;
    registration.typeLibraryVersion = QString::fromLatin1(kTypeLibraryVersion);
    registration.defaultInterface = kCompendiumInterface;
    return registration;
}

} // namespace

com::HResult JanGraphicsLibrary::DllGetClassObject(const QUuid &clsid, com::ClassFactoryPtr *factory)
{
    if (!factory)
        return com::E_INVALIDARG;
    if (clsid != kCompendiumClsid)
        return com::CLASS_E_CLASSNOTAVAILABLE;
    *factory = std::make_shared<CompendiumFactory>();
    return com::S_OK;
}

com::HResult JanGraphicsLibrary::DllCanUnloadNow()
{
    return Compendium::liveObjects() == 0 && serverLocks.load() == 0 ? com::S_OK : com::S_FALSE;
}

com::HResult JanGraphicsLibrary::DllRegisterServer(const com::RegistrationContext &context)
{
    return com::registerClass(context, compendiumRegistration());
}

com::HResult JanGraphicsLibrary::DllUnregisterServer(const com::RegistrationContext &context)
{
    return com::unregisterClass(context, kCompendiumClsid);
}

} // namespace jangraphics
