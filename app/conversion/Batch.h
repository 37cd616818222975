#pragma once
// How many pictures the window's batch converts at once; tests set their own.

#include "BatchEngine.h"

namespace conversion {

// Default-constructed tuning restores the engine's defaults.
void setBatchTuning(const batch::Tuning &tuning);

} // namespace conversion
