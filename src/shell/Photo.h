#pragma once
// Photos live in pic/ under the program directory; only a bare file name is
// ever joined to it.
#include <QString>

class QLabel;

// The path of a stored photo name in pic/: folder parts of the name are
// dropped, so a stored value cannot point outside pic/. Empty for an empty name.
QString PhotoPathFor(const QString& storedName);

// Loads the photo into the box, stretched to it, and hides the placeholder.
// When it cannot be loaded (no name, no file, not a picture) the box is
// cleared and the placeholder shown again; returns false and the path looked for.
bool LoadPhoto(QLabel* box, QLabel* placeholder, const QString& storedName, QString* triedPath = nullptr);
void ClearPhoto(QLabel* box, QLabel* placeholder);
