#pragma once
// What the registration and the amendment window share: labelled fields,
// the photo box with its placeholder, and the photo choice.
#include <QFont>
#include <QString>

class QLabel;
class QWidget;
class PictureBox;

// A label beside a field, in twips inside its parent, with the field as buddy.
QLabel* MakeFieldLabel(QWidget* parent, const QString& name, const QString& text, QWidget* buddy,
                       int left, int top, int width, int height);

// Places a control in twips inside its parent, names it and gives it the window font.
void PlaceControl(QWidget* control, const QString& name, int left, int top, int width, int height);

// The font of the registry windows' controls.
QFont RegistryFont();

// The placeholder caption lying in a photo box ("照             片").
QLabel* MakePhotoPlaceholder(PictureBox* box, const QString& name);

// The filter of the photo dialog.
QString PhotoFilter();

// The photo choice of a click on the photo box: hides the placeholder, asks
// for a file, and loads the picture of that name from pic/ whatever folder it
// was picked in. A picture that cannot be loaded clears the box, shows the
// placeholder and names the path looked for in a message box. Returns the
// chosen file's name without its folder; empty when the dialog was cancelled.
QString ChoosePhoto(QWidget* parent, PictureBox* box, QLabel* placeholder);
