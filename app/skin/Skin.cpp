#include "Skin.h"

#include <QString>

// The resources live in a static library, whose registration the linker may drop unless it is asked for.
static void registerSkinResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(skin);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace skin {
namespace {

QPixmap picture(const char *name)
{
    registerSkinResources();
    return QPixmap(QStringLiteral(":/skin/") + QLatin1String(name));
}

} // namespace

QPixmap mainBackground() { return picture("main_back.jpg"); }
QPixmap optionsBackground() { return picture("options_back.jpg"); }
QPixmap creditsBackground() { return picture("credits_back.jpg"); }
QPixmap closePicture() { return picture("close.gif"); }
QPixmap toggleYes() { return picture("toggle_yes.gif"); }
QPixmap toggleNo() { return picture("toggle_no.gif"); }
QPixmap togglePressed() { return picture("toggle_pressed.gif"); }

QCursor handCursor()
{
    return QCursor(picture("hand.png"), 12, 1);
}

QIcon windowIcon()
{
    registerSkinResources();
    return QIcon(QStringLiteral(":/skin/skalvo.ico"));
}

} // namespace skin
