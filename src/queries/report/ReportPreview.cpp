/*
 * Shows a laid-out report in a window and sends the same pages to a printer or a PDF file. The
 * window keeps its own copy of the pages; the preview widget asks for them through paintRequested,
 * and paintPages draws them on the printer it is given. Printing and export work from that copy
 * too, so setPages changes what all three produce. Closing the window emits closed() once and then
 * deletes it.
 */
#include "ReportPreview.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include "FileDialogs.h"
#include "Fonts.h"
#include "MessageBox.h"
#include "ProgramDir.h"
#include "ReportPainter.h"

ReportPreview::ReportPreview(const report::LaidReport& pages, const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window), m_pages(pages), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // Closing destroys the window, so whoever holds a pointer to it must let go when closed()
    // arrives.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(pages.name);
    setWindowTitle(caption);
    // The printer is set up for these pages before the preview widget is built on it.
    report::PreparePrinter(*m_printer, m_pages);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolBar"));
    bar->setFont(SongTi(10.5));
    m_print = bar->addAction(QStringLiteral("打印"), this, &ReportPreview::print);
    m_print->setObjectName(QStringLiteral("actionPrint"));
    m_pdf = bar->addAction(QStringLiteral("导出PDF"), this, [this] { exportPdf(); });
    m_pdf->setObjectName(QStringLiteral("actionExportPdf"));
    bar->addSeparator();
    QAction* zoomIn = bar->addAction(QStringLiteral("放大"));
    zoomIn->setObjectName(QStringLiteral("actionZoomIn"));
    QAction* zoomOut = bar->addAction(QStringLiteral("缩小"));
    zoomOut->setObjectName(QStringLiteral("actionZoomOut"));
    QAction* fitWidth = bar->addAction(QStringLiteral("适合宽度"));
    fitWidth->setObjectName(QStringLiteral("actionFitWidth"));
    QAction* fitPage = bar->addAction(QStringLiteral("整页"));
    fitPage->setObjectName(QStringLiteral("actionFitPage"));
    bar->addSeparator();
    QAction* previous = bar->addAction(QStringLiteral("上一页"));
    previous->setObjectName(QStringLiteral("actionPreviousPage"));
    QAction* next = bar->addAction(QStringLiteral("下一页"));
    next->setObjectName(QStringLiteral("actionNextPage"));
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setFont(SongTi(10.5));
    bar->addWidget(m_pageLabel);
    bar->addSeparator();
    QAction* close = bar->addAction(QStringLiteral("关闭"), this, &QWidget::close);
    close->setObjectName(QStringLiteral("actionClose"));

    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    m_preview->setObjectName(QStringLiteral("preview"));
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paintPages);
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &ReportPreview::updatePageLabel);
    // The zoom slots go through lambdas because triggered carries a bool, which would otherwise be
    // converted to the zoom factor and replace its default.
    connect(zoomIn, &QAction::triggered, m_preview, [this] { m_preview->zoomIn(); });
    connect(zoomOut, &QAction::triggered, m_preview, [this] { m_preview->zoomOut(); });
    connect(fitWidth, &QAction::triggered, m_preview, &QPrintPreviewWidget::fitToWidth);
    connect(fitPage, &QAction::triggered, m_preview, &QPrintPreviewWidget::fitInView);
    // The label is refreshed here after the move, without relying on previewChanged to report a
    // change of page.
    connect(previous, &QAction::triggered, m_preview,
            [this] { m_preview->setCurrentPage(m_preview->currentPage() - 1); updatePageLabel(); });
    connect(next, &QAction::triggered, m_preview,
            [this] { m_preview->setCurrentPage(m_preview->currentPage() + 1); updatePageLabel(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_preview, 1);

    // On a screen with less room the window shrinks to fit: 800 by 560 available gives 800 by 560.
    QSize size(900, 760);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    resize(size);
    m_preview->fitToWidth();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::setPages(const report::LaidReport& pages)
{
    // The order matters: updatePreview asks for a repaint, which reads m_pages on the prepared
    // printer, so both must be new by then.
    m_pages = pages;
    report::PreparePrinter(*m_printer, m_pages);
    m_preview->updatePreview();
}

void ReportPreview::paintPages(QPrinter* printer)
{
    QString error;
    report::PaintReport(printer, m_pages, &error);
}

void ReportPreview::updatePageLabel()
{
    m_pageLabel->setText(QStringLiteral(" %1/%2 ").arg(m_preview->currentPage()).arg(m_preview->pageCount()));
}

void ReportPreview::print()
{
    // A printer of its own, so that what is chosen in the dialog leaves the preview's printer as
    // it was.
    QPrinter printer(QPrinter::HighResolution);
    report::PreparePrinter(printer, m_pages);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, m_pages.pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The pages chosen in the dialog, all of them unless a range was asked for.
    report::LaidReport chosen = m_pages;
    // A from or to page of 0 means none was set. Of 10 pages, a range of 8 to 20 is cut to 8 to 10
    // and becomes mid(7, 3), since the list counts from 0; a range that ends before it starts
    // gives no pages.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        const int from = std::max(1, printer.fromPage());
        const int to = std::min(m_pages.pageCount(), printer.toPage() > 0 ? printer.toPage() : m_pages.pageCount());
        chosen.pages = m_pages.pages.mid(from - 1, std::max(0, to - from + 1));
    }
    QString error;
    if (!report::PaintReport(&printer, chosen, &error))
        ShowMessage(QStringLiteral("打印失败：") + error, SystemTitle(), MsgButtons::Ok, MsgIcon::Warning, this);
}

bool ReportPreview::exportPdf()
{
    QString fileName = GetSaveFileName(this, QStringLiteral("导出PDF"),
                                       QDir(ProgramDir()).filePath(m_pages.name + QStringLiteral(".pdf")),
                                       QStringLiteral("PDF文件 (*.pdf)"));
    if (fileName.isEmpty())
        return false;
    // Only a name without any suffix gets one: "list" becomes "list.pdf", while "list.txt" stays
    // as typed.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".pdf");
    QString error;
    if (!report::WritePdf(m_pages, fileName, &error)) {
        ShowMessage(QStringLiteral("PDF文件 %1 无法写入：%2").arg(QDir::toNativeSeparators(fileName), error),
                    SystemTitle(), MsgButtons::Ok, MsgIcon::Warning, this);
        return false;
    }
    return true;
}

void ReportPreview::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // A close that was refused sends nothing, and the flag keeps a second close event from sending
    // closed() again.
    if (event->isAccepted() && !m_closedSent) {
        m_closedSent = true;
        emit closed();
    }
}
