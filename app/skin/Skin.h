#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

// The pictures, cursor and icon that the application carries inside itself (not in the language folders).
// Each picture also comes drawn at twice its size ("name@2x.ext" beside it); on a screen with more than one
// device pixel to a pixel of the window that one is shown, at the same size on the window but sharp.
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

// 2 when a screen shows more than one device pixel to a pixel of the window, otherwise 1.
int pictureScale();

// "name@2x.ext" beside "name.ext": where the picture drawn at twice the size lies.
QString twiceSizeFile(const QString &file);

// The picture to show for `file`, whose picture as read is `picture`: at `scale` 2 the twice-size
// picture beside it, when that reads as a picture of exactly twice the size (shown with device pixel
// ratio 2, so its size on the window stays that of `picture`); otherwise `picture` itself.
QPixmap forScale(const QString &file, const QImage &picture, int scale);

} // namespace skin
