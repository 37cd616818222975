#pragma once
// `skalvo convert [OPTION...] PATH...`: the batch without a window, on the
// same engine, rules, refusal texts and component as the window's.

#include "ImagingComponent.h"

#include <QStringList>

class QTextStream;

namespace convert {

// args: what follows "convert" (read with filepath::fromNative, so that a path that
// is not valid UTF-8 can be refused by its bytes). out gets the dry run's plan
// and the summary line; err every failure as "PATH: reason", one line each, a
// usage error's one line and the hint to the help, and the progress when
// errIsTerminal. Returns the exit status: 0 when every picture was written or
// skipped (a dry run: would be), 1 when any failed, 2 for a usage error.
// Needs a QCoreApplication (no display); runs the command's event loop until
// the batch has ended. createComponent makes the imaging component (empty: by
// its programmatic identifier; tests give their own).
int runConvertCommand(const QStringList &args, QTextStream &out, QTextStream &err, bool errIsTerminal,
                      const batch::ComponentFactory &createComponent = {});

inline constexpr int UsageErrorStatus = 2;
inline constexpr int FailureStatus = 1;

} // namespace convert
