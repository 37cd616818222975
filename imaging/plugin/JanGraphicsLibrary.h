#pragma once
// The root object of the imaging component library: serves the class
// Compendium through the shared component library root, with the type
// library in its metadata.

#include "com/ComponentLibrary.h"

#include <QObject>

namespace jangraphics {

class JanGraphicsLibrary : public QObject, public com::ComponentLibrary {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SKALVO_COMPONENT_LIBRARY_IID FILE "janGraphics.json")
    Q_INTERFACES(com::IComponentLibrary)

public:
    JanGraphicsLibrary();
};

} // namespace jangraphics
