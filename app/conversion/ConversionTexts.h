#pragma once
// The language texts and the title the batch and the browser show.

#include <QString>

namespace conversion {

QString applicationTitle();
QString textBearbeite();
QString textFilesReady();
QString textFehlerBeimUmwandeln();
QString textNoPicturesSelected();
QString textKeinOrdner();

} // namespace conversion
