#pragma once
#include <QFont>

// "宋体" asked for by name; InstallFontSubstitutions maps it to the installed
// CJK fonts. Point sizes as given (10.5, 12, 15...).
QFont SongTi(double pointSize, bool bold = false);
void InstallFontSubstitutions();
