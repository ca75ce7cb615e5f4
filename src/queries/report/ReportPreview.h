#pragma once
// The preview window of a report: a window of its own beside the main window
// that shows the laid-out pages, zooms, prints them through the system's print
// dialog and writes them to a PDF file ("导出PDF").
#include <QPrinter>
#include <QWidget>
#include <memory>

#include "ReportLayout.h"

class QAction;
class QLabel;
class QPrintPreviewWidget;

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

    // Asks for a file name and writes the pages to it; false when cancelled
    // or when the file cannot be written (the reason in a message box).
    bool exportPdf();
    void print();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void paintPages(QPrinter* printer);
    void updatePageLabel();

    report::LaidReport m_pages;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_preview = nullptr;
    QLabel* m_pageLabel = nullptr;
    QAction* m_print = nullptr;
    QAction* m_pdf = nullptr;
    bool m_closedSent = false;
};
