#pragma once
// The guide as assistive technology reads it: the help window is a frame, the
// page it shows a document whose text is the guide's, and the guide's links
// are links, each pressed as a click on it presses it.

namespace guideaccess {

// Installs the interfaces once; the help window calls it when made.
void install();

} // namespace guideaccess
