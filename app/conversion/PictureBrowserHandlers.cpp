#include "ConversionView.h"

void Drive1_Change(ConversionView &) {}
void Dir1_Change(ConversionView &) {}
void select_all_Click(ConversionView &) {}
void Command4_Click(ConversionView &) {}
void loeschen_Click(ConversionView &) {}
void connectPictureBrowser(ConversionView &) {}
