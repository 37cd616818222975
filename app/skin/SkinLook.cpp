/*
 * Holds the fixed font and colours, and applies them by copying a widget's palette, setting the
 * roles concerned and assigning the palette back, so that other roles keep their values.
 */
#include "SkinLook.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPalette>
#include <QWidget>

namespace skinlook {

QFont dialogFont()
{
    // The controls' places were made for a small, narrow dialog font: the
    // condensed face keeps the longest captions inside their labels.
    QFont font;
    // The second family is used where the condensed one is missing.
    font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    // A pixel size, unlike a point size, does not depend on the screen's dots per inch.
    font.setPixelSize(10);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QColor buttonTextColor() { return QColor(0, 0, 0); }
QColor highlightColor() { return QColor(0, 120, 215); }
QColor listBackground() { return QColor(224, 224, 224); }
QColor listText() { return QColor(64, 64, 64); }
QColor workspaceColor() { return QColor(171, 171, 171); }

void applyFormLook(QWidget &form)
{
    form.setFont(dialogFont());
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, Qt::white);
    form.setPalette(palette);
}

void applyLabelLook(QWidget &label)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, buttonTextColor());
    label.setPalette(palette);
}

void applyListLook(QWidget &list)
{
    QPalette palette = list.palette();
    // Background and text roles are set together so the list looks the same whether its items are
    // drawn on Base, Window or Button.
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
        palette.setColor(role, listBackground());
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, listText());
    list.setPalette(palette);
    // A combo box's popup is a separate view with its own palette, so it gets the same colours.
    if (auto *combo = qobject_cast<QComboBox *>(&list))
        combo->view()->setPalette(palette);
}

void applyTextBoxLook(QWidget &textBox)
{
    QPalette palette = textBox.palette();
    palette.setColor(QPalette::Base, listBackground());
    textBox.setPalette(palette);
}

void applyWorkspaceButtonLook(QWidget &button)
{
    QPalette palette = button.palette();
    palette.setColor(QPalette::Button, workspaceColor());
    button.setPalette(palette);
}

} // namespace skinlook
