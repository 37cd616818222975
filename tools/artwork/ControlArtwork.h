#pragma once

#include <QImage>

// Pictures of the progress bar control library: its maker's logo and its toolbox picture.
namespace artwork {

QImage makerLogo();       // 64 x 120, for the control's about box on white
QImage toolboxPicture();  // 16 x 15, 16 colours (indexed), a sunken frame holding a segmented bar

} // namespace artwork
