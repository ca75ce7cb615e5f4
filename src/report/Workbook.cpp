#include "Workbook.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace report {
namespace {

// The date as every window and report shows it: 2006-11-5.
const char* const kDateFormat = "yyyy-m-d";

// Every format is made once per workbook.
class Formats {
public:
    explicit Formats(lxw_workbook* book) : m_book(book) {}

    lxw_format* text()
    {
        if (!m_text) {
            m_text = workbook_add_format(m_book);
            format_set_num_format(m_text, "@");
        }
        return m_text;
    }
    lxw_format* date()
    {
        if (!m_date) {
            m_date = workbook_add_format(m_book);
            format_set_num_format(m_date, kDateFormat);
        }
        return m_date;
    }
    lxw_format* bold()
    {
        if (!m_bold) {
            m_bold = workbook_add_format(m_book);
            format_set_bold(m_bold);
        }
        return m_bold;
    }
    lxw_format* heading()
    {
        if (!m_heading) {
            m_heading = workbook_add_format(m_book);
            format_set_bold(m_heading);
            format_set_bottom(m_heading, LXW_BORDER_THIN);
        }
        return m_heading;
    }
    // Every number cell has a format of its own, "General" where none is
    // given: a cell without one takes its column's, and a total under the
    // dates of a date column would read as a date.
    lxw_format* number(const QString& pattern, bool bold = false)
    {
        const QString key = pattern + (bold ? QStringLiteral("|b") : QString());
        for (const auto& [k, f] : m_numbers)
            if (k == key)
                return f;
        lxw_format* f = workbook_add_format(m_book);
        if (!pattern.isEmpty())
            format_set_num_format(f, pattern.toUtf8().constData());
        if (bold)
            format_set_bold(f);
        m_numbers.append({key, f});
        return f;
    }

private:
    lxw_workbook* m_book;
    lxw_format* m_text = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_bold = nullptr;
    lxw_format* m_heading = nullptr;
    QList<QPair<QString, lxw_format*>> m_numbers;
};

QString ErrorText(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

// One cell from a value: the kind of the column decides, so that a licence
// of digits stays text and an amount that arrives as text still counts.
lxw_error WriteCell(lxw_worksheet* sheet, Formats& formats, lxw_row_t row, lxw_col_t col, const QVariant& value,
                    CellKind kind, const QString& numberFormat, bool bold = false)
{
    if (value.isNull() || !value.isValid())
        return LXW_NO_ERROR;
    switch (kind) {
    case CellKind::Number: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok)
            return worksheet_write_number(sheet, row, col, number, formats.number(numberFormat, bold));
        break;
    }
    case CellKind::Date: {
        const QDate d = value.toDate();
        if (d.isValid()) {
            lxw_datetime when {d.year(), d.month(), d.day(), 0, 0, 0};
            return worksheet_write_datetime(sheet, row, col, &when, formats.date());
        }
        break;
    }
    case CellKind::Text:
        break;
    }
    const QString text = value.metaType().id() == QMetaType::QDate ? value.toDate().toString(Qt::ISODate)
                                                                   : value.toString();
    if (text.isEmpty())
        return LXW_NO_ERROR;
    return worksheet_write_string(sheet, row, col, text.toUtf8().constData(),
                                  bold ? formats.bold() : formats.text());
}

// A number rounded to so many decimals, half away from zero, as the decimal
// the program shows for it (15 significant digits): 0.285 is 0.29.
double Rounded(double value, int decimals)
{
    if (decimals < 0 || !std::isfinite(value))
        return value;
    const double scale = std::pow(10.0, decimals);
    const double scaled = QString::number(value * scale, 'g', 15).toDouble();
    return double(std::llround(scaled)) / scale;
}

// A sum of numbers of a few decimals kept exact: in units of the last one.
struct ColumnSum {
    int decimals = -1;
    qint64 units = 0;
    double rest = 0;    // numbers written as they come

    void add(double value)
    {
        if (decimals >= 0)
            units += std::llround(value * std::pow(10.0, decimals));
        else
            rest += value;
    }
    double value() const { return decimals >= 0 ? double(units) / std::pow(10.0, decimals) + rest : rest; }
};

// Wider than this (in characters) a sheet prints across the page.
constexpr double kPortraitChars = 100;

CellKind KindOf(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return CellKind::Number;
    case QMetaType::QDate:
        return CellKind::Date;
    default:
        return CellKind::Text;
    }
}

lxw_error WriteLine(lxw_worksheet* sheet, Formats& formats, lxw_row_t row, const SheetLine& line)
{
    for (int c = 0; c < line.cells.size(); ++c) {
        const QVariant& v = line.cells.at(c);
        if (const lxw_error e = WriteCell(sheet, formats, row, lxw_col_t(c), v, KindOf(v), line.numberFormat, line.bold))
            return e;
    }
    return LXW_NO_ERROR;
}

// The kind of a report column: from the first row that has a value there.
CellKind ColumnKind(const ReportData& data, int field)
{
    for (qsizetype row = 0; row < data.rows.size(); ++row) {
        const QVariant v = data.rows.value(row, field);
        if (!v.isNull() && v.isValid())
            return KindOf(v);
    }
    return CellKind::Text;
}

} // namespace

QString SheetName(const QString& name)
{
    QString out = name;
    static const QRegularExpression bad(QStringLiteral("[\\[\\]:*?/\\\\]"));
    out.replace(bad, QStringLiteral("_"));
    out = out.trimmed();
    while (out.startsWith(u'\''))
        out.remove(0, 1);
    if (out.size() > 31)
        out.truncate(31);
    while (out.endsWith(u'\''))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("Sheet1") : out;
}

QString HeadingText(const QString& heading)
{
    QString out = heading;
    out.remove(u' ');
    out.remove(QChar(0x3000));
    return out;
}

WriteResult WriteWorkbook(const QString& fileName, const Sheet& sheet, qint64 rowCount, const RowSource& rows,
                          const ProgressFn& progress)
{
    WriteResult result;
    const QFileInfo target(fileName);
    const QDir folder = target.absoluteDir();
    if (!folder.exists()) {
        result.error = QStringLiteral("文件夹 %1 不存在").arg(QDir::toNativeSeparators(folder.path()));
        return result;
    }
    // A name of our own beside the file: the rename that puts it in place
    // then stays on one file system.
    QString tempName;
    {
        QTemporaryFile temp(folder.filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(target.completeBaseName())));
        if (!temp.open()) {
            result.error = temp.errorString();
            return result;
        }
        tempName = temp.fileName();
        temp.setAutoRemove(false);
    }
    const QByteArray tempPath = QFile::encodeName(tempName);
    const QByteArray tempDir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tempDir.constData());
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(tempPath.constData(), &options);
    if (!book) {
        QFile::remove(tempName);
        result.error = QStringLiteral("无法创建工作簿");
        return result;
    }
    Formats formats(book);
    lxw_worksheet* ws = workbook_add_worksheet(book, SheetName(sheet.name).toUtf8().constData());
    if (!ws) {
        lxw_workbook_free(book);
        QFile::remove(tempName);
        result.error = QStringLiteral("工作表名称无效：%1").arg(sheet.name);
        return result;
    }

    auto abandon = [&](const QString& why, bool cancelled) {
        lxw_workbook_free(book);
        QFile::remove(tempName);
        result.ok = false;
        result.cancelled = cancelled;
        result.error = why;
        return result;
    };

    // Widths only: each cell carries its own format. A column's format
    // would be taken by every cell written there without one, the sums
    // under the rows among them.
    double width = 0;
    for (int c = 0; c < sheet.columns.size(); ++c) {
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), sheet.columns.at(c).width, nullptr);
        width += sheet.columns.at(c).width;
    }
    worksheet_set_paper(ws, 9);   // A4
    if (width > kPortraitChars)
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    worksheet_fit_to_pages(ws, 1, 0);

    lxw_row_t row = 0;
    lxw_error e = LXW_NO_ERROR;
    for (const SheetLine& line : sheet.head)
        if ((e = WriteLine(ws, formats, row++, line)))
            return abandon(ErrorText(e), false);
    for (int c = 0; c < sheet.columns.size(); ++c)
        if ((e = worksheet_write_string(ws, row, lxw_col_t(c), HeadingText(sheet.columns.at(c).heading).toUtf8().constData(),
                                        formats.heading())))
            return abandon(ErrorText(e), false);
    // The headings stay in sight while the rows scroll, and head every
    // printed page.
    worksheet_freeze_panes(ws, row + 1, 0);
    if ((e = worksheet_repeat_rows(ws, row, row)))
        return abandon(ErrorText(e), false);
    ++row;

    qint64 written = 0;
    bool stopped = false;
    if (!ReportProgress(progress, 0, rowCount))
        return abandon(QString(), true);
    QString readError;
    QList<ColumnSum> sums(sheet.columns.size());
    for (int c = 0; c < sheet.columns.size(); ++c)
        sums[c].decimals = sheet.columns.at(c).decimals;
    const bool read = rows(
        [&](const QVariantList& values) {
            for (int c = 0; c < sheet.columns.size(); ++c) {
                const SheetColumn& column = sheet.columns.at(c);
                QVariant value = values.value(c);
                if (column.kind == CellKind::Number && !value.isNull()) {
                    bool ok = false;
                    const double number = value.toDouble(&ok);
                    if (ok) {
                        value = Rounded(number, column.decimals);
                        sums[c].add(value.toDouble());
                    }
                }
                if ((e = WriteCell(ws, formats, row, lxw_col_t(c), value, column.kind, column.numberFormat)))
                    return false;
            }
            ++row;
            ++written;
            if ((written % 512) == 0 && !ReportProgress(progress, written, rowCount)) {
                stopped = true;
                return false;
            }
            return row < LXW_ROW_MAX;
        },
        &readError);
    if (stopped)
        return abandon(QString(), true);
    if (e)
        return abandon(ErrorText(e), false);
    if (!read && !readError.isEmpty())
        return abandon(readError, false);
    if (row >= LXW_ROW_MAX)
        return abandon(QStringLiteral("行数超过了Excel工作表的上限"), false);
    if (!ReportProgress(progress, written, rowCount))
        return abandon(QString(), true);

    if (!sheet.foot.isEmpty())
        ++row;   // one empty line between the rows and what sums them up
    for (SheetLine line : sheet.foot) {
        if (line.sumOfColumn >= 0 && line.sumOfColumn < sums.size()) {
            while (line.cells.size() < 2)
                line.cells << QVariant();
            line.cells[1] = sums.at(line.sumOfColumn).value();
        }
        if ((e = WriteLine(ws, formats, row++, line)))
            return abandon(ErrorText(e), false);
    }

    e = workbook_close(book);   // writes the file and frees the workbook
    if (e != LXW_NO_ERROR) {
        const QString why = e == LXW_ERROR_CREATING_TMPFILE || e == LXW_ERROR_CREATING_XLSX_FILE
                                ? QStringLiteral("%1（%2）").arg(ErrorText(e), QString::fromLocal8Bit(std::strerror(errno)))
                                : ErrorText(e);
        QFile::remove(tempName);
        result.error = why;
        return result;
    }
    // rename() puts the complete file in the old one's place in one step.
    if (std::rename(tempPath.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(tempName);
        return result;
    }
    result.ok = true;
    return result;
}

Sheet SheetOf(const ReportDefinition& definition, const ReportData& data, const LayoutContext& context)
{
    Sheet sheet;
    const QString title =
        definition.reportHeader.items.isEmpty() ? definition.name : definition.reportHeader.items.first().caption;
    sheet.name = title;
    sheet.head << SheetLine {{title}, {}, true};

    // The page header: its plain labels (the date line) as one line, the
    // ruled ones are the column headings.
    QStringList dateLine;
    QList<const ReportItem*> headings;
    for (const ReportItem& item : definition.pageHeader.items) {
        if (item.ruled) headings << &item;
        else dateLine << FillPlaceholders(item.caption, context, 1, 1);
    }
    if (!dateLine.isEmpty())
        sheet.head << SheetLine {{dateLine.join(QStringLiteral("  "))}, {}, false};

    int n = 0;
    for (const ReportItem& field : definition.detail.items) {
        SheetColumn column;
        column.heading = n < headings.size() ? headings.at(n)->caption : field.dataField;
        const int index = data.fieldIndex(field.dataField);
        column.kind = index < 0 ? CellKind::Text : ColumnKind(data, index);
        column.numberFormat = column.kind == CellKind::Number ? field.format : QString();
        column.width = std::max(8.0, field.width / 2.2);
        sheet.columns << column;
        ++n;
    }

    // The report footer line by line: captions as text, sums as numbers in
    // the report's own format.
    const int lines = definition.reportFooter.lineCount();
    for (int l = 0; l < lines; ++l) {
        SheetLine line;
        for (const ReportItem& item : definition.reportFooter.items) {
            if (item.line != l)
                continue;
            if (item.kind == ItemKind::Sum) {
                const bool same = item.dataMember.isEmpty() || data.dataMember.isEmpty()
                                  || item.dataMember.compare(data.dataMember, Qt::CaseInsensitive) == 0;
                line.cells << (same ? SumOf(data, item.dataField) : 0.0);
                line.numberFormat = item.format;
            } else {
                line.cells << FillPlaceholders(item.caption, context, 1, 1);
            }
        }
        if (!line.cells.isEmpty())
            sheet.foot << line;
    }
    return sheet;
}

WriteResult WriteReportWorkbook(const QString& fileName, const ReportDefinition& definition, const ReportData& data,
                                const LayoutContext& context, const ProgressFn& progress)
{
    const Sheet sheet = SheetOf(definition, data, context);
    QList<int> fields;
    for (const ReportItem& field : definition.detail.items)
        fields << data.fieldIndex(field.dataField);
    const RowSource rows = [&](const RowFn& put, QString*) {
        QVariantList values;
        for (qsizetype row = 0; row < data.rows.size(); ++row) {
            values.clear();
            for (int i : fields)
                values << (i < 0 ? QVariant() : data.rows.value(row, i));
            if (!put(values))
                return false;
        }
        return true;
    };
    return WriteWorkbook(fileName, sheet, data.rows.size(), rows, progress);
}

} // namespace report
