/*
 * Registers the qbProgress control with the shared component library root. The constructor fills
 * the control's description from the identity constants and hands over two callbacks: one loads
 * the toolbox picture from the Qt resources as Base64 text, and one creates QbProgress objects.
 */
#include "QbProgressBarLibrary.h"

#include "QbProgress.h"
#include "Resources.h"
#include "qbProgressBar/Identity.h"

#include <QFile>

namespace qb {
namespace {

QString toolboxBitmap()
{
    // The picture sits in a static library's resources, so they must be registered before the path
    // below can be opened; initResources does that once.
    initResources();
    QFile file(QStringLiteral(":/qbProgressBar/toolbox.bmp"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().toBase64());
}

com::HResult createQbProgress(com::ObjectPtr *object, com::ExcepInfo *error)
{
    return QbProgress::create(object, error);
}

} // namespace

QbProgressBarLibrary::QbProgressBarLibrary()
    : ComponentLibrary({.className = ClassName, .progId = ProgId, .clsid = ClassGuid, .description = Description,
                        .typeLibrary = LibraryGuid, .typeLibraryVersion = TypeLibraryVersion,
                        .defaultInterface = InterfaceGuid, .eventInterface = EventInterfaceGuid,
                        .isControl = true, .miscStatus = MiscStatus, .toolboxBitmap = toolboxBitmap,
                        .create = createQbProgress, .liveObjects = QbProgress::liveObjects})
{
}

} // namespace qb
