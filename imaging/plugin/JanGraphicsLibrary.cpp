#include "JanGraphicsLibrary.h"

#include "Compendium.h"
#include "imaging/plugin/Identity.h"

#include <memory>
#include <new>

namespace jangraphics {
namespace {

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

com::HResult createCompendium(com::ObjectPtr *object, com::ExcepInfo *error)
{
    try {
        *object = std::make_shared<Compendium>();
    } catch (const std::bad_alloc &) {
        if (error)
            error->description = QStringLiteral("Not enough memory to create the imaging component.");
        return com::E_OUTOFMEMORY;
    }
    return com::S_OK;
}

} // namespace

JanGraphicsLibrary::JanGraphicsLibrary()
    : ComponentLibrary({kCompendiumClsid, compendiumRegistration, createCompendium, Compendium::liveObjects})
{
}

} // namespace jangraphics
