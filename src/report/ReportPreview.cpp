/*
 * Shows a laid-out report in a top-level window and sends the same pages to a printer or a PDF
 * file. The widget keeps its own copy of the pages, and the preview, print() and exportPdf() draw
 * from it through the report painter, so screen and paper agree. Printing and PDF export first let
 * the operator choose the target, then ask the output guard if one is set, and then paint a copy
 * taken before the guard ran. The Excel export goes another way: it hands the file name to a
 * writer function set from outside. The window deletes itself when closed, which matters wherever
 * a dialog runs its own event loop.
 */
#include "ReportPreview.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLabel>
#include <QPrintDialog>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "FileDialogs.h"
#include "Fonts.h"
#include "MessageBox.h"
#include "ProgramDir.h"
#include "ProgressBox.h"
#include "ReportPainter.h"

namespace {
// A title bar and borders, before the window system tells its own.
const QMargins kFrameAllowance(4, 32, 4, 4);
}

// The frame is taken off the free area first, and what is left limits and centres the window. With
// a free area of 1366x728 at 0,0 and margins 4, 32, 4, 4 the room is 1358x692, so a wanted 900x760
// becomes 900x692 at x = 4 + 229 = 233, y = 32.
QRect FitToScreen(const QSize& wanted, const QMargins& frame, const QRect& available)
{
    // At least one pixel each way, so that a frame larger than the free area cannot give an empty
    // or negative size.
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize size = wanted.boundedTo(room);
    const QPoint corner(available.left() + frame.left() + (room.width() - size.width()) / 2,
                        available.top() + frame.top() + (room.height() - size.height()) / 2);
    return QRect(corner, size);
}

ReportPreview::ReportPreview(const report::LaidReport& pages, const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window), m_pages(pages), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // The window must be created with new, as closing it deletes it. A plain pointer kept
    // elsewhere dangles after that; closed() tells when to drop it.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(pages.name);
    setWindowTitle(caption);
    // Paper and orientation are set before the preview widget is built on this printer, which it
    // then uses for every repaint.
    report::PreparePrinter(*m_printer, m_pages);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolBar"));
    bar->setFont(SongTi(10.5));
    m_print = bar->addAction(QStringLiteral("打印"), this, &ReportPreview::print);
    m_print->setObjectName(QStringLiteral("actionPrint"));
    m_pdf = bar->addAction(QStringLiteral("导出PDF"), this, [this] { exportPdf(); });
    m_pdf->setObjectName(QStringLiteral("actionExportPdf"));
    m_excel = bar->addAction(QStringLiteral("导出Excel"), this, [this] { exportExcel(); });
    m_excel->setObjectName(QStringLiteral("actionExportExcel"));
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
    // The preview holds no pages of its own making: it asks for them with this signal, both at
    // first and after updatePreview().
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paintPages);
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &ReportPreview::updatePageLabel);
    connect(zoomIn, &QAction::triggered, m_preview, [this] { m_preview->zoomIn(); });
    connect(zoomOut, &QAction::triggered, m_preview, [this] { m_preview->zoomOut(); });
    connect(fitWidth, &QAction::triggered, m_preview, &QPrintPreviewWidget::fitToWidth);
    connect(fitPage, &QAction::triggered, m_preview, &QPrintPreviewWidget::fitInView);
    // The label is read back from the preview instead of being counted here, so at the first or
    // last page it shows the page the preview is really on.
    connect(previous, &QAction::triggered, m_preview,
            [this] { m_preview->setCurrentPage(m_preview->currentPage() - 1); updatePageLabel(); });
    connect(next, &QAction::triggered, m_preview,
            [this] { m_preview->setCurrentPage(m_preview->currentPage() + 1); updatePageLabel(); });
    // The page on screen changes as the operator scrolls: the preview works
    // out its current page from the scroll bars, and the label follows.
    if (auto* view = m_preview->findChild<QGraphicsView*>()) {
        for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
            connect(bar, &QScrollBar::valueChanged, this, &ReportPreview::updatePageLabel);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_preview, 1);

    // Until the window system has put its frame round the window, a title
    // bar and thin borders are allowed for.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a 900x760 area is assumed; less the allowed frame that makes the window
    // 892x724.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 900, 760);
    setGeometry(FitToScreen(QSize(900, 760), kFrameAllowance, available));
    m_preview->fitToWidth();
}

// The constructor could only guess the frame, so the first showing fits the window again with the
// real one. It starts from the present size, so this can shrink the window but not enlarge it.
void ReportPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once only: a window hidden and shown again stays where the operator has put it.
    if (m_fitted)
        return;
    m_fitted = true;
    // The frame as the window system drew it, where it has one by now.
    const QRect outer = frameGeometry(), inner = geometry();
    // QRect's right() and bottom() name the last pixel inside, but both rectangles count alike, so
    // the differences are the true border widths.
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    // All margins zero means that no frame is known yet, and the allowance stands in for it.
    if (frame.isNull())
        frame = kFrameAllowance;
    if (const QScreen* s = screen())
        setGeometry(FitToScreen(size(), frame, s->availableGeometry()));
}

ReportPreview::~ReportPreview() = default;

// The order counts: updatePreview() leads to paintPages(), which reads m_pages, and the printer
// must already have the orientation of the new report.
void ReportPreview::setPages(const report::LaidReport& pages)
{
    m_pages = pages;
    report::PreparePrinter(*m_printer, m_pages);
    m_preview->updatePreview();
}

// Draws the whole report each time, whichever page is in view; the preview records the sheets and
// shows them itself.
void ReportPreview::paintPages(QPrinter* printer)
{
    QString error;
    report::PaintReport(printer, m_pages, &error);
}

void ReportPreview::updatePageLabel()
{
    // Both numbers come from the preview, so they describe the sheets it has recorded, as in " 2/5
    // ".
    m_pageLabel->setText(QStringLiteral(" %1/%2 ").arg(m_preview->currentPage()).arg(m_preview->pageCount()));
}

// The dialog keeps using the printer it is given, so the printer must outlive it. It is also a
// child of this window: a caller that lets the window close meanwhile must not hold it in the
// unique_ptr, or it would be deleted twice. print() releases it for that reason.
std::unique_ptr<QPrintDialog> ReportPreview::makePrintDialog(QPrinter* printer)
{
    // An empty report still gets the range 1 to 1, since page numbers start at 1 and a from-page
    // of 0 means that no range is set.
    const int pages = std::max(1, m_pages.pageCount());
    // The range spin boxes open at the whole report.
    printer->setFromTo(1, pages);
    printer->setPrintRange(QPrinter::AllPages);
    auto dialog = std::make_unique<QPrintDialog>(printer, this);
    dialog->setWindowTitle(QStringLiteral("打印"));
    dialog->setMinMax(1, pages);
    dialog->setFromTo(1, pages);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    // print() tells apart only a page range and the whole report, so the other choices are
    // switched off.
    dialog->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    // The free-text page list of the dialog refuses what a clerk types and
    // is not needed beside "from ... to": it is not offered.
    for (const char* name : {"pagesRadioButton", "pagesLineEdit"})
        if (auto* w = dialog->findChild<QWidget*>(QLatin1String(name)))
            w->hide();
    return dialog;
}

void ReportPreview::print()
{
    QPrinter printer(QPrinter::HighResolution);
    report::PreparePrinter(printer, m_pages);
    // The dialog is the window's child: a window closed while the dialog is
    // open (the query window's close discards the reports) is deleted in the
    // dialog's own event loop and takes the dialog with it. Then neither may
    // be touched again.
    const QPointer<ReportPreview> self(this);
    const QPointer<QPrintDialog> dialog(makePrintDialog(&printer).release());
    const int answer = dialog->exec();
    // The window is gone and its members with it, so nothing below may run. The printer is a local
    // and unaffected.
    if (!self)
        return;
    delete dialog.data();
    if (answer != QDialog::Accepted)
        return;
    // Copied before the guard is asked, because the guard may call setPages() and replace m_pages.
    const report::LaidReport shown = m_pages;
    if (m_guard && !m_guard({false, printer.printerName()}))
        return;
    // The pages chosen in the dialog, all of them unless a range was asked for.
    report::LaidReport chosen = shown;
    // Pages are counted from 1 and the list from 0: 3 to 5 of 10 becomes mid(2, 3). A missing end
    // page means the last one, an end beyond the report is cut to it, and a start after the end
    // gives no pages instead of a negative length, which mid() would take as "all the rest".
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        const int from = std::max(1, printer.fromPage());
        const int to = std::min(shown.pageCount(), printer.toPage() > 0 ? printer.toPage() : shown.pageCount());
        chosen.pages = shown.pages.mid(from - 1, std::max(0, to - from + 1));
    }
    QString error;
    if (!report::PaintReport(&printer, chosen, &error))
        ShowMessage(QStringLiteral("打印失败：") + error, SystemTitle(), MsgButtons::Ok, MsgIcon::Warning, this);
}

namespace {

// The file the operator names, with the suffix added when it has none.
QString AskFileName(QWidget* parent, const QString& caption, const report::LaidReport& pages, const QString& suffix,
                    const QString& filter)
{
    QString fileName = GetSaveFileName(
        parent, caption, QDir(ProgramDir()).filePath(report::FileNameOf(report::DocumentName(pages), suffix)), filter);
    // The suffix is compared without regard to case: "a.PDF" stays, "a" becomes "a.pdf". An empty
    // name means the operator cancelled and must stay empty, as the callers test for that.
    if (!fileName.isEmpty() && !fileName.endsWith(u'.' + suffix, Qt::CaseInsensitive))
        fileName += u'.' + suffix;
    return fileName;
}

} // namespace

bool ReportPreview::exportPdf()
{
    const QString fileName = AskFileName(this, QStringLiteral("导出PDF"), m_pages, QStringLiteral("pdf"),
                                         QStringLiteral("PDF文件 (*.pdf)"));
    if (fileName.isEmpty())
        return false;
    const report::LaidReport shown = m_pages;
    if (m_guard && !m_guard({true, QFileInfo(fileName).absoluteFilePath()}))
        return false;
    QString error;
    bool cancelled = false;
    ProgressBox box(this, QStringLiteral("正在导出PDF…"), shown.pageCount(), true);
    const bool ok = report::WritePdf(shown, fileName, &error, box.callback(), &cancelled);
    // The progress box is finished before any message box opens.
    box.finish();
    // Three outcomes: success and failure are each reported, while a cancelled export returns
    // false without a message, since the operator asked for it.
    if (ok)
        ShowMessage(QStringLiteral("PDF文件已导出到：\n%1").arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath())),
                    SystemTitle(), MsgButtons::Ok, MsgIcon::Information, this);
    else if (!cancelled)
        ShowMessage(QStringLiteral("PDF文件 %1 无法写入：%2").arg(QDir::toNativeSeparators(fileName), error),
                    SystemTitle(), MsgButtons::Ok, MsgIcon::Warning, this);
    return ok;
}

bool ReportPreview::exportExcel()
{
    // Without a writer there is nothing to export, so no file name is asked for.
    if (!m_workbook)
        return false;
    const QString fileName = AskFileName(this, QStringLiteral("导出Excel"), m_pages, QStringLiteral("xlsx"),
                                         QStringLiteral("Excel工作簿 (*.xlsx)"));
    if (fileName.isEmpty())
        return false;
    ProgressBox box(this, QStringLiteral("正在导出Excel…"), 0, true);
    // The total given to the box above is 0 because the number of rows is not known here, only to
    // the writer.
    const report::WriteResult written = m_workbook(fileName, box.callback());
    box.finish();
    if (written.ok)
        ShowMessage(QStringLiteral("Excel文件已导出到：\n%1").arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath())),
                    SystemTitle(), MsgButtons::Ok, MsgIcon::Information, this);
    if (!written.ok && !written.cancelled)
        ShowMessage(QStringLiteral("Excel文件 %1 无法写入：%2").arg(QDir::toNativeSeparators(fileName), written.error),
                    SystemTitle(), MsgButtons::Ok, MsgIcon::Warning, this);
    return written.ok;
}

void ReportPreview::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Close events can come more than once before the deferred deletion takes place; the flag
    // keeps closed() to a single emission. An event that was refused emits nothing.
    if (event->isAccepted() && !m_closedSent) {
        m_closedSent = true;
        emit closed();
    }
}
