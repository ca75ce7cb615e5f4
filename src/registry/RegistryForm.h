#pragma once
// What the registration and the amendment window share: the window font, the
// photo box's kind of control, and the photo choice.
#include <QFont>
#include <QString>

#include "FormBuilder.h"
#include "PictureBox.h"

class QLabel;
class QWidget;

// The font of the registry windows' controls.
QFont RegistryFont();

namespace ui::kind {
inline constexpr auto Picture = KindOf<PictureBox>();   // a picture box that is clicked to choose a photo
}

// The filter of the photo dialog.
QString PhotoFilter();

// The photo choice of a click on the photo box: hides the placeholder, asks
// for a file, and loads the picture of that name from pic/ whatever folder it
// was picked in. A picture that cannot be loaded clears the box, shows the
// placeholder and names the path looked for in a message box. Returns the
// chosen file's name without its folder; empty when the dialog was cancelled.
QString ChoosePhoto(QWidget* parent, PictureBox* box, QLabel* placeholder);
