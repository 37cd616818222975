/*
 * Serves the Compendium class through the shared library root. The constructor hands that root the
 * class identity from Identity.h, a factory function and Compendium's live-object counter, which
 * class requests and unload checks go through.
 */
#include "JanGraphicsLibrary.h"

#include "Compendium.h"
#include "janGraphics/Identity.h"

#include <memory>
#include <new>

namespace jangraphics {
namespace {

com::HResult createCompendium(com::ObjectPtr *object, com::ExcepInfo *error)
{
    // A failed allocation becomes E_OUTOFMEMORY with a sentence, so the factory's caller gets a
    // status rather than an exception.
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
    : ComponentLibrary({.className = kClassName, .progId = kProgId, .clsid = kCompendiumClsid,
                        .description = kDescription, .typeLibrary = kTypeLibrary,
                        .typeLibraryVersion = kTypeLibraryVersion, .defaultInterface = kCompendiumInterface,
                        .create = createCompendium, .liveObjects = Compendium::liveObjects})
{
}

} // namespace jangraphics
