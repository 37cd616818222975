#pragma once
// What the picture browser's lists tell assistive technology beyond Qt's own
// interfaces: the drive box is named by its accessible name and read by its
// value (Qt names a combo box on this platform by its current text); an entry
// of the folder or picture list reports the focus only while its list has it.

namespace browseraccess {

// Installs the interfaces once; the three lists call it when made.
void install();

} // namespace browseraccess
