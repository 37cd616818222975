#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

// The pictures, cursor and icon that the application carries inside itself (not in the language folders).
namespace skin {

QPixmap mainBackground();     // 502 x 281, the main area
QPixmap optionsBackground();  // 502 x 149, the options panel
QPixmap creditsBackground();  // 199 x 109, the credits window
QPixmap closePicture();       // 16 x 15, transparent corners
QPixmap toggleYes();          // 10 x 10, the option is on
QPixmap toggleNo();           // 10 x 10, the option is off
QPixmap togglePressed();      // 10 x 10, held down
QCursor handCursor();         // 32 x 32, hot spot at the fingertip (12, 1)
QIcon windowIcon();           // 16, 32 and 48 pixels

} // namespace skin
