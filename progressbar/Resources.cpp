#include "Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE has to be used outside any namespace.
static void initQbProgressBarResources()
{
    Q_INIT_RESOURCE(qbProgressBar);
}

namespace qb {

void initResources()
{
    static const bool done = (initQbProgressBarResources(), true);
    Q_UNUSED(done);
}

} // namespace qb
