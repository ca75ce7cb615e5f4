/*
 * Draws laid-out pages through QPainter and either sends them to a printer or writes them as a
 * PDF. PreparePrinter sets up a printer, and PaintReport then walks the pages of either kind of
 * device, asking for each one only when its turn comes and handing it to PaintPage. WritePdf runs
 * the same PaintReport on a PDF writer whose output goes through TailKeeper into a save file. It
 * then appends an update built from the kept tail and commits, so the target file changes only
 * when every step has succeeded.
 */
#include "ReportPainter.h"

#include <QSaveFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include "PrintFace.h"

namespace report {

namespace {
// Scaled by the device resolution, so rules keep their width on paper: at 1200 dpi, 0.25 mm is
// about 11.8 pixels.
constexpr double kRuleWidthMm = 0.25;
}

void PaintPage(QPainter& painter, const LaidPage& page, double pxPerMm)
{
    painter.save();
    QPen pen(Qt::black);
    pen.setWidthF(kRuleWidthMm * pxPerMm);
    // Square caps run half a pen width past each end, which closes the corners where two rules
    // meet.
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    for (const QLineF& line : page.lines)
        painter.drawLine(QLineF(line.p1() * pxPerMm, line.p2() * pxPerMm));

    painter.setPen(Qt::black);
    for (const LaidText& t : page.texts) {
        if (t.lines.isEmpty())
            continue;
        painter.setFont(t.font);
        const double block = t.lines.size() * t.lineHeight;
        double top = t.rect.top();
        // The block of lines is placed as a whole. In a rect 10 mm high, two lines of 4 mm start 2
        // mm down when bottom-aligned and 1 mm down when centred, which is also the case when no
        // vertical flag is set.
        if (t.align & Qt::AlignBottom) top = t.rect.bottom() - block;
        else if (!(t.align & Qt::AlignTop)) top = t.rect.top() + (t.rect.height() - block) / 2;
        // The layout has already broken the text, so each entry is drawn as a single line, and one
        // that is wider than its box still prints in full.
        const int flags = int(t.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextDontClip
                        | Qt::TextSingleLine;
        for (int i = 0; i < t.lines.size(); ++i) {
            const QRectF r(t.rect.left() + kCellPaddingMm, top + i * t.lineHeight,
                           t.rect.width() - 2 * kCellPaddingMm, t.lineHeight);
            painter.drawText(QRectF(r.topLeft() * pxPerMm, r.size() * pxPerMm), flags, t.lines.at(i));
        }
    }
    painter.restore();
}

bool PaintReport(QPagedPaintDevice* device, const LaidReport& report, QString* error, const ProgressFn& progress,
                 bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    QPainter painter;
    if (!painter.begin(device)) {
        if (error) *error = QStringLiteral("无法写入打印输出");
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double pxPerMm = device->logicalDpiX() / 25.4;
    const int count = int(report.pages.size());
    for (int p = 0; p < count; ++p) {
        // Asked before the page is begun, so a stop leaves error untouched and is told apart from
        // a failed begin by cancelled.
        if (!ReportProgress(progress, p, count)) {
            painter.end();
            if (cancelled)
                *cancelled = true;
            return false;
        }
        // begin() has already opened the first page; a new one here for page 0 would leave a blank
        // sheet in front.
        if (p > 0)
            device->newPage();
        PaintPage(painter, report.pages.at(p), pxPerMm);
    }
    painter.end();
    ReportProgress(progress, count, count);
    return true;
}

void PreparePrinter(QPrinter& printer, const LaidReport& report)
{
    // Layout positions count from the paper's corner, so the origin must not move to the printable
    // area.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(report.orientation);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setDocName(DocumentName(report));
}

namespace {

// Hands what the PDF writer writes on to the file, and keeps a copy of what
// comes once keep() was called: the last pages, the fonts and the trailer,
// which is all the update for the characters beyond the BMP reads. The PDF
// itself is never held.
class TailKeeper : public QIODevice {
public:
    explicit TailKeeper(QIODevice* out) : m_out(out) {}

    void keep()
    {
        if (!m_keeping) {
            m_keeping = true;
            // The file offset of the first kept byte; later calls must not move it.
            m_tailAt = m_written;
        }
    }
    const QByteArray& tail() const { return m_tail; }
    qint64 tailAt() const { return m_tailAt; }
    bool failed() const { return m_failed; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // A short write counts as a failure, and once one has happened nothing more is passed on,
        // so m_written matches what the file took.
        if (m_failed || m_out->write(data, size) != size) {
            m_failed = true;
            return -1;
        }
        m_written += size;
        if (m_keeping)
            m_tail.append(data, size);
        return size;
    }

private:
    QIODevice* m_out;
    QByteArray m_tail;
    qint64 m_written = 0;
    qint64 m_tailAt = 0;
    bool m_keeping = false;
    bool m_failed = false;
};

} // namespace

bool WritePdf(const LaidReport& report, const QString& fileName, QString* error, const ProgressFn& progress,
              bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    bool ok = false;
    bool stopped = false;
    // Written straight to the file, a page at a time; from the last page
    // on, what is written is also kept, for the characters beyond the BMP
    // to be put into the text after it.
    TailKeeper out(&file);
    out.open(QIODevice::WriteOnly);
    const int count = report.pageCount();
    // begin() writes before the first progress call, so with a single page the whole output is
    // kept, from offset 0.
    if (count <= 1)
        out.keep();
    const ProgressFn painted = [&](qint64 done, qint64 total) {
        // With 3 pages this starts at done = 2, before the last page is opened.
        if (done + 1 >= count)
            out.keep();
        return ReportProgress(progress, done, total);
    };
    {
        QPdfWriter writer(&out);
        writer.setResolution(1200);
        writer.setTitle(DocumentName(report));
        writer.setCreator(QStringLiteral("Tavrisk"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), report.orientation, QMarginsF(0, 0, 0, 0)));
        ok = PaintReport(&writer, report, error, painted, &stopped);
    }
    out.close();
    if (!ok) {
        file.cancelWriting();
        if (cancelled) *cancelled = stopped;
        return false;
    }
    const QByteArray update = CharactersBeyondTheBmpUpdate(out.tail(), out.tailAt());
    // A failed write doesn't show in ok, since PaintReport returns false only for a failed begin
    // or a stop.
    if (out.failed() || file.write(update) != update.size()) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace report
