#pragma once
// The permissions a written picture gets: its source's, less the process's
// umask, as a copy made with cp gets them. A private picture (0600) gives a
// private result; the umask can only take permissions away.

#include <sys/types.h>

namespace imaging {

// The process's umask, read without changing it: umask() can only be read by
// setting it, and setting it for a moment would give a file that another
// thread creates meanwhile the wrong permissions. It is read from
// /proc/self/status on each call, so a host that changes its umask is
// followed; without /proc, the umask the process had when the component was
// loaded.
mode_t processUmask();

// The permission bits (no set-user-ID, set-group-ID or sticky bit) for the
// result of a source of mode sourceMode.
mode_t outputMode(mode_t sourceMode);

} // namespace imaging
