#pragma once
// What the skinned labels tell assistive technology. A label is a text unless
// its presence says otherwise (SkinLabel::setPresence):
// - a button (the close picture, the "Info" link): pressed by its action as by
//   a click;
// - a status line (a status bar) or a field (a named text: the count, the
//   chosen folder): named by its accessible name, its text read as its text
//   and its description. Their changes are told when the text is set through
//   showText.

class QLabel;
class QString;

namespace skinaccess {

// Installs the interfaces of the skinned widgets, once; SkinLabel calls it.
void install();

// Sets the label's text, and tells assistive technology the text that went
// and the text that came (nothing when the text stays).
void showText(QLabel *label, const QString &text);

} // namespace skinaccess
