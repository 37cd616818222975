#include "OutputMode.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace imaging {

namespace {

// Read once when the library is loaded, before the host hands it work: the
// set and reset happen before any conversion thread of ours exists (a host
// thread creating a file in that instant is the one remaining race, and only
// where /proc is missing is this value ever used).
const mode_t umaskAtLoad = [] {
    const mode_t value = ::umask(022);
    ::umask(value);
    return value;
}();

bool umaskFromProc(mode_t *value)
{
    std::FILE *status = std::fopen("/proc/self/status", "re");
    if (!status)
        return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) {
        unsigned int mask = 0;
        if (std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &mask) == 1) {
            *value = mode_t(mask & 0777);
            found = true;
        }
    }
    std::fclose(status);
    return found;
}

} // namespace

mode_t processUmask()
{
    mode_t value = 0;
    return umaskFromProc(&value) ? value : umaskAtLoad;
}

mode_t outputMode(mode_t sourceMode)
{
    return sourceMode & 0777 & ~processUmask();
}

} // namespace imaging
