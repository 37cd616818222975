#pragma once
// The two ends of the dialog seam (platform/dialogs) across the component
// boundary. Every component library carries its own copy of the seam, which a
// host cannot reach; so a host that shows its dialogs with widgets installs
// hostDialogs() as the dialogs its components get (installHostDialogs in
// Automation.h), and each library routes its copy there with routeDialogsTo().
// Widgets: the window and the component libraries link it, the engine and the
// command line do not.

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
