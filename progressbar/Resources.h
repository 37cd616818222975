#pragma once

namespace qb {

// Makes the library's pictures (logo, toolbox picture) reachable under
// ":/qbProgressBar/"; they are linked from a static library, so nothing else
// would pull them in.
void initResources();

} // namespace qb
