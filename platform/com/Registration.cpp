/*
 * Turns a ClassRegistration into one registry entry and stores or removes it. Each call loads the
 * registry file, changes one entry and saves the whole file again. Identifiers are written in
 * upper case with braces, and the optional keys appear only when their fields are set.
 */
#include "com/Registration.h"

#include "com/ComponentRegistry.h"
#include "com/Variants.h"

namespace com {

HResult registerClass(const RegistrationContext &context, const ClassRegistration &registration)
{
    ComponentRegistry registry(context.registryFile);
    // Without a readable registry nothing is written.
    if (!registry.load(nullptr))
        return SELFREG_E_CLASS;

    RegistryEntry entry;
    entry.progId = registration.progId;
    // Upper-cased after formatting, so each identifier is stored in capitals inside braces.
    auto braces = [](const QUuid &id) { return id.toString(QUuid::WithBraces).toUpper(); };
    entry.set(QString::fromLatin1(ComponentRegistry::ClassKey), registration.className);
    entry.set(QString::fromLatin1(ComponentRegistry::ClsidKey), braces(registration.clsid));
    entry.set(QString::fromLatin1(ComponentRegistry::LibraryKey),
              registry.storedLibraryPath(context.libraryFile));
    entry.set(QString::fromLatin1(ComponentRegistry::DescriptionKey), registration.description);
    if (!registration.typeLibrary.isNull()) {
        entry.set(QString::fromLatin1(ComponentRegistry::TypeLibKey), braces(registration.typeLibrary));
        entry.set(QString::fromLatin1(ComponentRegistry::TypeLibVersionKey), registration.typeLibraryVersion);
    }
    if (!registration.defaultInterface.isNull())
        entry.set(QString::fromLatin1(ComponentRegistry::InterfaceKey), braces(registration.defaultInterface));
    if (!registration.eventInterface.isNull())
        entry.set(QString::fromLatin1(ComponentRegistry::EventsKey), braces(registration.eventInterface));
    if (registration.isControl) {
        entry.set(QString::fromLatin1(ComponentRegistry::ControlKey), QStringLiteral("1"));
        entry.set(QString::fromLatin1(ComponentRegistry::MiscStatusKey),
                  hex32(registration.miscStatus));
    }
    if (!registration.toolboxBitmap.isEmpty())
        entry.set(QString::fromLatin1(ComponentRegistry::ToolboxBitmapKey), registration.toolboxBitmap);

    // Replaces the previous entry of this identifier or class as a whole, so keys from an earlier
    // registration that are not set now disappear.
    registry.put(entry);
    return registry.save(nullptr) ? S_OK : SELFREG_E_CLASS;
}

HResult unregisterClass(const RegistrationContext &context, const QUuid &clsid)
{
    ComponentRegistry registry(context.registryFile);
    if (!registry.load(nullptr))
        return SELFREG_E_CLASS;
    // An unknown class leaves the file untouched; removing the last class makes save() delete the
    // file.
    if (!registry.removeClass(clsid))
        return S_OK;
    return registry.save(nullptr) ? S_OK : SELFREG_E_CLASS;
}

} // namespace com
