#pragma once
// The preview window of a report: a window of its own beside the main window
// that shows the laid-out pages, zooms, prints them through the system's print
// dialog, writes them to a PDF file ("导出PDF") and its rows to a workbook
// ("导出Excel").
#include <QPrinter>
#include <QWidget>
#include <functional>
#include <memory>

#include "Progress.h"
#include "ReportLayout.h"
#include "Workbook.h"

class QAction;
class QLabel;
class QPrintDialog;
class QPrintPreviewWidget;

// Where a window of the wanted size goes so that it and the frame the window
// system draws around it (title bar, borders) stand within the screen's free
// area: made smaller where it must, centred. The window's own geometry,
// without the frame.
QRect FitToScreen(const QSize& wanted, const QMargins& frame, const QRect& available);

class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(const report::LaidReport& pages, const QString& caption, QWidget* parent = nullptr);
    ~ReportPreview() override;

    // New pages (the report fetched its rows again).
    void setPages(const report::LaidReport& pages);
    const report::LaidReport& pages() const { return m_pages; }

    QPrintPreviewWidget* previewWidget() const { return m_preview; }
    QAction* printAction() const { return m_print; }
    QAction* pdfAction() const { return m_pdf; }
    QAction* excelAction() const { return m_excel; }
    QLabel* pageLabel() const { return m_pageLabel; }

    // Writes the report's rows to a workbook file (set by the report's owner).
    using WorkbookWriter = std::function<report::WriteResult(const QString& fileName, const ProgressFn& progress)>;
    void setWorkbookWriter(WorkbookWriter writer) { m_workbook = std::move(writer); }

    // Where the pages go: the printer's name, or the PDF file's path.
    struct Output {
        bool pdf = false;
        QString target;
    };
    // Asked once the operator has chosen where the pages go (the print
    // dialog accepted, the PDF file named) and before any is painted; false
    // stops the output (the guard says why). The pages handed out are those
    // on show when it was asked, whatever pages the guard sets meanwhile.
    using OutputGuard = std::function<bool(const Output& output)>;
    void setOutputGuard(OutputGuard guard) { m_guard = std::move(guard); }

    // Asks for a file name and writes the pages to it; false when cancelled
    // or when the file cannot be written (the reason in a message box).
    bool exportPdf();
    bool exportExcel();
    void print();
    // The print dialog as print() shows it: the whole report, 1 to N, chosen.
    std::unique_ptr<QPrintDialog> makePrintDialog(QPrinter* printer);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void paintPages(QPrinter* printer);
    void updatePageLabel();

    report::LaidReport m_pages;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_preview = nullptr;
    QLabel* m_pageLabel = nullptr;
    QAction* m_print = nullptr;
    QAction* m_pdf = nullptr;
    QAction* m_excel = nullptr;
    WorkbookWriter m_workbook;
    OutputGuard m_guard;
    bool m_closedSent = false;
    bool m_fitted = false;
};
