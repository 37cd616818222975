#pragma once
// The panel's output choice as the batch engine's output rule: the window and
// `skalvo convert` both turn their options into a batch through it.

#include "BatchEngine.h"
#include "RunOptions.h"

namespace batch {

inline batch::Output outputRule(OutputChoice output)
{
    switch (output) {
    case OutputChoice::SameFolder: return batch::Output::Beside;
    case OutputChoice::NewSubfolder: return batch::Output::Subfolder;
    case OutputChoice::CustomFolder: return batch::Output::IntoFolder;
    }
    return batch::Output::Beside;
}

} // namespace batch
