#pragma once
// The panel's output choice as the batch engine's output rule: the window and
// `skalvo convert` both turn their options into a batch through it.

#include "BatchEngine.h"
#include "RunOptions.h"

namespace options {

inline batch::Output outputRule(Output output)
{
    switch (output) {
    case Output::SameFolder: return batch::Output::Beside;
    case Output::NewSubfolder: return batch::Output::Subfolder;
    case Output::CustomFolder: return batch::Output::IntoFolder;
    }
    return batch::Output::Beside;
}

} // namespace options
