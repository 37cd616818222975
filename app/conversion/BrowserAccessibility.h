#pragma once
// What the picture browser's lists tell assistive technology beyond Qt's own
// interfaces: the drive box is named by its accessible name and read by its
// value (Qt names a combo box on this platform by its current text).

namespace browseraccess {

// Installs the interfaces once; the drive box calls it when made.
void install();

} // namespace browseraccess
