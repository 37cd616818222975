#include "QbProgressBarLibrary.h"

#include "Identity.h"
#include "Resources.h"
#include "QbProgress.h"

#include <Automation.h>
#include <Registration.h>

#include <QFile>

#include <atomic>

namespace qb {
namespace {

std::atomic<int> &serverLocks()
{
    static std::atomic<int> locks{0};
    return locks;
}

class QbProgressFactory : public com::LockingClassFactory {
public:
    QbProgressFactory() : LockingClassFactory(serverLocks()) {}

    com::HResult createInstance(com::ObjectPtr *object, com::ExcepInfo *error) override
    {
        return QbProgress::create(object, error);
    }
};

QString toolboxBitmap()
{
    initResources();
    QFile file(QStringLiteral(":/qbProgressBar/toolbox.bmp"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().toBase64());
}

com::RegistrationContext withDefaults(com::RegistrationContext context)
{
    if (context.registryFile.isEmpty())
        context.registryFile = com::registryPath();
    return context;
}

} // namespace

com::HResult QbProgressBarLibrary::DllGetClassObject(const QUuid &clsid, com::ClassFactoryPtr *factory)
{
    if (clsid != ClassGuid)
        return com::CLASS_E_CLASSNOTAVAILABLE;
    *factory = std::make_shared<QbProgressFactory>();
    return com::S_OK;
}

com::HResult QbProgressBarLibrary::DllCanUnloadNow()
{
    return QbProgress::liveObjects() == 0 && serverLocks() == 0 ? com::S_OK : com::S_FALSE;
}

com::HResult QbProgressBarLibrary::DllRegisterServer(const com::RegistrationContext &context)
{
    com::ClassRegistration registration;
    registration.className = QString::fromLatin1(ClassName);
    registration.progId = QString::fromLatin1(ProgId);
    registration.clsid = ClassGuid;
    registration.description = QString::fromLatin1(Description);
    registration.typeLibrary = LibraryGuid;
    registration.typeLibraryVersion = QString::fromLatin1(TypeLibraryVersion);
    registration.defaultInterface = InterfaceGuid;
    registration.eventInterface = EventInterfaceGuid;
    registration.isControl = true;
    registration.miscStatus = MiscStatus;
    registration.toolboxBitmap = toolboxBitmap();
    return com::registerClass(withDefaults(context), registration);
}

com::HResult QbProgressBarLibrary::DllUnregisterServer(const com::RegistrationContext &context)
{
    return com::unregisterClass(withDefaults(context), ClassGuid);
}

} // namespace qb
