#include "Skin.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmapCache>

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
    const int scale = pictureScale();
    // Kept once read: the window paints its background picture on every paint.
    const QString key = QStringLiteral("skalvo-skin/%1@%2x").arg(QLatin1String(name)).arg(scale);
    QPixmap shown;
    if (!QPixmapCache::find(key, &shown)) {
        const QString file = QStringLiteral(":/skin/") + QLatin1String(name);
        shown = forScale(file, QImage(file), scale);
        QPixmapCache::insert(key, shown);
    }
    return shown;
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
    // The hot spot is in pixels of the window, whatever the picture's scale.
    return QCursor(picture("hand.png"), 12, 1);
}

QIcon windowIcon()
{
    registerSkinResources();
    return QIcon(QStringLiteral(":/skin/skalvo.ico"));
}

int pictureScale()
{
    // The highest ratio of all screens: a window may move to any of them, and a picture drawn for the
    // denser screen still looks right on the other.
    return qGuiApp && qGuiApp->devicePixelRatio() > 1 ? 2 : 1;
}

QString twiceSizeFile(const QString &file)
{
    const QFileInfo info(file);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString twice = dot < 0 ? name + QStringLiteral("@2x")
                                  : name.left(dot) + QStringLiteral("@2x") + name.mid(dot);
    return file.left(file.size() - name.size()) + twice;
}

QPixmap forScale(const QString &file, const QImage &picture, int scale)
{
    if (scale < 2 || picture.isNull())
        return QPixmap::fromImage(picture);
    QImageReader reader(twiceSizeFile(file));
    // By what the file holds, as the picture itself is read.
    reader.setDecideFormatFromContent(true);
    QImage twice = reader.read();
    if (twice.size() != picture.size() * 2)
        return QPixmap::fromImage(picture);
    twice.setDevicePixelRatio(2);
    return QPixmap::fromImage(twice);
}

} // namespace skin
