#pragma once
// The colours and the font the skinned windows use. This platform has no
// system dialog font or system colours of its own, so they are fixed here.

#include <QColor>
#include <QFont>

class QWidget;

namespace skinlook {

QFont dialogFont();
QColor buttonTextColor(); // label text
QColor highlightColor();  // the web address on the credits window
QColor listBackground();  // 224, 224, 224
QColor listText();        // 64, 64, 64
QColor workspaceColor();  // the face of the folder chooser button

void applyFormLook(QWidget &form);
void applyLabelLook(QWidget &label);
void applyListLook(QWidget &list);
void applyTextBoxLook(QWidget &textBox);
void applyWorkspaceButtonLook(QWidget &button);

} // namespace skinlook
