#pragma once
// The library's root object: serves the class qbProgress through the shared
// component library root, with the type library in its metadata.

#include "com/ComponentLibrary.h"

#include <QObject>

namespace qb {

class QbProgressBarLibrary : public QObject, public com::ComponentLibrary {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SKALVO_COMPONENT_LIBRARY_IID FILE "qbProgressBar.json")
    Q_INTERFACES(com::IComponentLibrary)

public:
    QbProgressBarLibrary();
};

} // namespace qb
