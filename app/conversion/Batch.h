#pragma once
// How the batch obtains its imaging component. Tests hand in their own.

#include "Automation.h"

#include <functional>

namespace conversion {

using ComponentFactory = std::function<com::Created(const QString &progId)>;

// An empty factory restores com::createObject.
void setComponentFactory(ComponentFactory factory);

inline constexpr const char *ImagingProgId = "janGraphics.Compendium";
inline constexpr com::DispId ProgressValueId = 0x6803000F;

} // namespace conversion
