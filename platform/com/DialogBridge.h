#pragma once
// The two ends of the dialog seam (platform/dialogs) across the component
// boundary. Every component library carries its own copy of the seam, which a
// host cannot reach; so the host hands each library it loads hostDialogs(),
// and the library routes its copy there with routeDialogsTo().

#include "com/Component.h"

namespace com {

// This module's dialog seam as the contract offers it: whatever answers this
// module's message boxes and modal dialogs answers these. Lives as long as
// the process.
IHostDialogs &hostDialogs();

// This module's dialog seam answered by host from now on; null shows the
// dialogs here again.
void routeDialogsTo(IHostDialogs *host);

} // namespace com
