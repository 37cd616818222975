#pragma once
// How the batch obtains its imaging component, and how many pictures it
// converts at once. Tests hand in their own.

#include "com/Automation.h"

#include <functional>

namespace conversion {

using ComponentFactory = std::function<com::Created(const QString &progId)>;

// An empty factory restores com::createObject.
void setComponentFactory(ComponentFactory factory);

// How many pictures are converted at once: one per core, at least two.
int defaultPicturesInFlight();
// 0 restores the default.
void setPicturesInFlight(int pictures);

inline constexpr const char *ImagingProgId = "janGraphics.Compendium";
// The widest output the batch asks for; wider widths are refused before the first picture.
inline constexpr qint32 LargestWidth = 65500;

} // namespace conversion
