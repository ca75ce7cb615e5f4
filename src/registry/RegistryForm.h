#pragma once
// What the registration and the amendment window share: the frame of fields
// with its grid of labelled fields and the photo box, the frame of the four
// buttons, and the photo choice.
#include <QFont>
#include <QString>
#include <array>
#include <initializer_list>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class PictureBox;

// The font of the registry windows' controls.
QFont RegistryFont();

// Places a control in twips inside its parent, names it and gives it the window font.
void PlaceControl(QWidget* control, const QString& name, int left, int top, int width, int height);

// Frame1, holding the fields, and Frame2 ("操  作"), holding the buttons under
// it: both 8460 twips wide, Frame1 of the given height from 60 twips down and
// Frame2 1200 twips high, 60 twips below it.
struct RegistryFrames {
    QGroupBox* fields;
    QGroupBox* operations;
};
RegistryFrames MakeRegistryFrames(QWidget* form, const QString& fieldsTitle, int fieldsHeight);

// The grid of labelled fields in Frame1, in twips: two columns, rows 480 apart
// from 360 down. A wide field starts in the left column and spans both,
// under the photo. A label stands left of its field, in the same row.
enum class GridColumn { Left, Right, Wide };
constexpr int kGridFieldHeight = 330;
// Places a control as the field of a cell; a multi-line field gives its height.
void PlaceInGrid(QWidget* control, const QString& name, GridColumn column, int row,
                 int height = kGridFieldHeight);
QLineEdit* MakeGridLine(QWidget* frame, const QString& name, GridColumn column, int row);
// The label of a cell, right-aligned, with the cell's field as buddy.
QLabel* MakeGridLabel(QWidget* frame, const QString& name, const QString& text, QWidget* buddy,
                      GridColumn column, int row);

// Image1, the photo box at the right of Frame1, and Label11, the placeholder
// caption lying in it ("照             片").
struct PhotoBox {
    PictureBox* box;
    QLabel* placeholder;
};
PhotoBox MakePhotoBox(QWidget* frame);

// Command1 .. Command4 along Frame2 with the given captions, not default
// buttons. Enter on Command2 moves the focus to Command3; Enter on the others
// presses them.
std::array<QPushButton*, 4> MakeOperationButtons(QGroupBox* frame, const std::array<QString, 4>& captions);

// Sets the tab order to the order of the widgets.
void ChainTabOrder(std::initializer_list<QWidget*> widgets);

// The filter of the photo dialog.
QString PhotoFilter();

// The photo choice of a click on the photo box: hides the placeholder, asks
// for a file, and loads the picture of that name from pic/ whatever folder it
// was picked in. A picture that cannot be loaded clears the box, shows the
// placeholder and names the path looked for in a message box. Returns the
// chosen file's name without its folder; empty when the dialog was cancelled.
QString ChoosePhoto(QWidget* parent, PictureBox* box, QLabel* placeholder);
