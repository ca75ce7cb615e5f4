#pragma once
// Date pickers that take a date as a clerk types it: year, month and day in
// that order, whichever part of the field was clicked. The field shows the
// date in the display form (2006-11-5), year first on every desk.
class QDateEdit;

void TypeDatesYearFirst(QDateEdit* picker);
