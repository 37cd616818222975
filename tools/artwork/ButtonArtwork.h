#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace artwork {

enum class ButtonSurface { MainArea, OptionsPanel };

struct ButtonLayout {
    QString fileStem;     // "loeschen" gives loeschen01.jpg and loeschen02.jpg
    QRect place;          // on the surface it lies on
    ButtonSurface surface;
    bool primary;         // the one action that matters most wears the accent colour
};

struct Language {
    QString folder;
    QList<QString> labels; // in the order of buttonSpecs()
};

const QList<ButtonLayout> &buttonSpecs();
const QList<Language> &languages();

// The button's face drawn over `backdrop`, the piece of the surface it covers, so that its rounded
// corners blend into the background; drawn at the backdrop's device pixel ratio.
QImage buttonPicture(const QImage &backdrop, const QString &label, bool primary, bool pressed);

} // namespace artwork
