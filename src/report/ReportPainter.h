#pragma once
// Drawing laid-out pages. The preview, the printer and the PDF writer all
// draw the same pages through these functions; nothing is laid out here.
#include <QString>

#include "Progress.h"
#include "ReportLayout.h"

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace report {

// Draws one page; the painter's origin is the paper's top-left corner and
// pxPerMm its scale.
void PaintPage(QPainter& painter, const LaidPage& page, double pxPerMm);

// Draws every page on the device, one sheet each. The device must print the
// whole sheet (no margins of its own). False with the reason when the device
// cannot be opened; false with *cancelled set when progress (called with the
// pages drawn) answers false.
bool PaintReport(QPagedPaintDevice* device, const LaidReport& report, QString* error = nullptr,
                 const ProgressFn& progress = {}, bool* cancelled = nullptr);

// A4 in the report's orientation, the whole sheet as the drawing area.
void PreparePrinter(QPrinter& printer, const LaidReport& report);

// Writes the pages to a PDF file. The file is written under a temporary
// name and takes the place of an earlier one only once it is complete; a
// failed or cancelled write leaves the earlier file as it was.
bool WritePdf(const LaidReport& report, const QString& fileName, QString* error = nullptr,
              const ProgressFn& progress = {}, bool* cancelled = nullptr);

} // namespace report
