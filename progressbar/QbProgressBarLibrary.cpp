#include "QbProgressBarLibrary.h"

#include "QbProgress.h"
#include "Resources.h"
#include "progressbar/Identity.h"

#include <QFile>

namespace qb {
namespace {

QString toolboxBitmap()
{
    initResources();
    QFile file(QStringLiteral(":/qbProgressBar/toolbox.bmp"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().toBase64());
}

com::ClassRegistration qbProgressRegistration()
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
    return registration;
}

com::HResult createQbProgress(com::ObjectPtr *object, com::ExcepInfo *error)
{
    return QbProgress::create(object, error);
}

} // namespace

QbProgressBarLibrary::QbProgressBarLibrary()
    : ComponentLibrary({ClassGuid, qbProgressRegistration, createQbProgress, QbProgress::liveObjects})
{
}

} // namespace qb
