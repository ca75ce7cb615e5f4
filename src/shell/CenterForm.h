#pragma once
class QWidget;

// Offset of one axis in twips: the difference rounded to a whole number (a
// half to the even neighbour), then halved dropping the remainder towards zero.
int CenterOffsetTwips(double screenTwips, double windowTwips);

// Places a window at half the difference between the screen's size and its
// own. A child window (inside a QMdiSubWindow) gets the same offsets, counted
// from the top-left corner of the main window's client area.
void CenterForm(QWidget* window);

class QMdiSubWindow;
// A child window is placed by the screen's size, but it lives in the main
// window's client area, which is smaller by the menus, the toolbar and the
// status bar (much smaller at a large scale factor): this moves it back in as
// far as it fits, its top left corner never out of sight. CenterForm does it
// for every child window it places.
void KeepInClientArea(QMdiSubWindow* sub);
