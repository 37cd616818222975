#pragma once
// What a component library records about a class when it registers itself,
// and the helpers its DllRegisterServer / DllUnregisterServer use.

#include "com/Component.h"

namespace com {

struct ClassRegistration {
    QString className;          // e.g. "qbProgress"
    QString progId;             // e.g. "qbProgressBar.qbProgress"
    QUuid clsid;
    QString description;        // the library description
    QUuid typeLibrary;          // null when the class has none
    QString typeLibraryVersion; // e.g. "4.0"
    QUuid defaultInterface;
    QUuid eventInterface;
    bool isControl = false;
    quint32 miscStatus = 0;
    QString toolboxBitmap;      // base64 of the toolbox picture, empty when none
};

// Records the class, its programmatic identifier and context.libraryFile as
// its in-process server in context.registryFile (created when missing). The
// write is atomic; returns SELFREG_E_CLASS when the registry cannot be written.
HResult registerClass(const RegistrationContext &context, const ClassRegistration &registration);

// Removes exactly what registerClass recorded for this class identifier.
HResult unregisterClass(const RegistrationContext &context, const QUuid &clsid);

} // namespace com
