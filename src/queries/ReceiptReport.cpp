/*
 * Turns one stored payment into a printed sheet with two copies of a receipt. ReadReceipt fetches
 * the payment's row, ReceiptValuesOf checks its amounts and fills a ReceiptValues, and the
 * ReceiptReport constructor lays that out. Refusals come back as false with a message in why,
 * before the output is touched. The constructor does not check the amounts again, so its values
 * should come through those functions. It runs the layout twice: once to measure a single copy,
 * once for the finished sheet.
 */
#include "ReceiptReport.h"

#include <algorithm>

#include "Columns.h"
#include "DateText.h"
#include "Fonts.h"
#include "MessageBox.h"
#include "Numbers.h"
#include "RecordView.h"
#include "Money.h"

using namespace report;

namespace {

constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// The fields, the definition and the data must all carry this same name to belong together.
const QString kCommand = QStringLiteral("receipt");

// The fields of the receipt's rows, one row per copy.
const QStringList kFields {
    QStringLiteral("裁线"),     QStringLiteral("联次"),     QStringLiteral("收据号"),   QStringLiteral("交纳日期"),
    QStringLiteral("牌证号"),   QStringLiteral("姓名"),     QStringLiteral("缴费期间"), QStringLiteral("交费种类"),
    QStringLiteral("租金"),     QStringLiteral("罚金"),     QStringLiteral("合计"),     QStringLiteral("大写金额"),
    QStringLiteral("操作员"),   QStringLiteral("作废"),
};

QString CutLine()
{
    // Each side has twenty dashes. Trimming the right-hand run from 40 characters to 39 drops its
    // last space, so the centred text ends on a dash.
    const QString dashes = QStringLiteral("- ").repeated(20);
    return dashes + QStringLiteral(" 沿此线剪开 ") + dashes.trimmed();
}

QString DateText(const QDate& d)
{
    // A missing date prints as an empty cell.
    return d.isValid() ? DateDisplayText(d) : QString();
}

// One copy: the lines of the detail section, the form in ruled cells on a
// grid of columns across the 180 mm between the margins.
void DefineCopy(ReportDefinition& d)
{
    const QFont text = SongTi(10.5);
    const QFont bold = SongTi(10.5, true);
    const QFont title = SongTi(18, true);
    const QFont capital = SongTi(12, true);
    // The lowercase helpers make the ruled cells of the form; text outside the ruling uses Label
    // and Field directly.
    auto label = [&](const QString& name, const QString& caption, int line, double left, double width) {
        return Label(name, caption, line, left, width, bold, kCentre, true);
    };
    // A default argument cannot use the local variable text, so the same font is built again here.
    auto field = [&](const QString& name, const QString& column, int line, double left, double width,
                     const QFont& font = SongTi(10.5)) {
        return Field(name, kCommand, column, line, left, width, font, kLeft, true);
    };
    // The ReceiptReport constructor finds the cut line by the item name Text1. If that name
    // changes here alone, the cut line's height is taken as 0 and the second copy sits too low.
    QList<ReportItem>& items = d.detail.items;
    // The cut line stands above the driver's copy only, across the middle of the sheet.
    items << Field(QStringLiteral("Text1"), kCommand, QStringLiteral("裁线"), 0, 0, 180, text, kCentre, false);
    // A void payment's receipt is stamped across its title line.
    items << Field(QStringLiteral("Text14"), kCommand, QStringLiteral("作废"), 1, 0, 40, SongTi(22, true), kCentre,
                   false);
    // The stamp takes 0 to 40 and the copy's name 140 to 180, which leaves the title centred on
    // the sheet.
    items << Label(QStringLiteral("Label1"), QStringLiteral("收款收据"), 1, 40, 100, title, kCentre)
          << Field(QStringLiteral("Text2"), kCommand, QStringLiteral("联次"), 1, 140, 40, capital, kRight, false);
    items << Label(QStringLiteral("Label2"), SystemTitle(), 2, 0, 70, text)
          << Label(QStringLiteral("Label3"), QStringLiteral("收据号："), 2, 106, 24, text, kRight)
          << Field(QStringLiteral("Text3"), kCommand, QStringLiteral("收据号"), 2, 130, 50, bold, kLeft, false);
    items << label(QStringLiteral("Label4"), QStringLiteral("交纳日期"), 3, 0, 25)
          << field(QStringLiteral("Text4"), QStringLiteral("交纳日期"), 3, 25, 35)
          << label(QStringLiteral("Label5"), QStringLiteral("牌证号"), 3, 60, 25)
          << field(QStringLiteral("Text5"), QStringLiteral("牌证号"), 3, 85, 35)
          << label(QStringLiteral("Label6"), QStringLiteral("姓名"), 3, 120, 25)
          << field(QStringLiteral("Text6"), QStringLiteral("姓名"), 3, 145, 35);
    items << label(QStringLiteral("Label7"), QStringLiteral("缴费期间"), 4, 0, 25)
          << field(QStringLiteral("Text7"), QStringLiteral("缴费期间"), 4, 25, 95)
          << label(QStringLiteral("Label8"), QStringLiteral("交费种类"), 4, 120, 25)
          << field(QStringLiteral("Text8"), QStringLiteral("交费种类"), 4, 145, 35);
    items << label(QStringLiteral("Label9"), QStringLiteral("租金"), 5, 0, 25)
          << field(QStringLiteral("Text9"), QStringLiteral("租金"), 5, 25, 35)
          << label(QStringLiteral("Label10"), QStringLiteral("罚金"), 5, 60, 25)
          << field(QStringLiteral("Text10"), QStringLiteral("罚金"), 5, 85, 35)
          << label(QStringLiteral("Label11"), QStringLiteral("合计"), 5, 120, 25)
          << field(QStringLiteral("Text11"), QStringLiteral("合计"), 5, 145, 35, bold);
    items << label(QStringLiteral("Label12"), QStringLiteral("金额大写"), 6, 0, 25)
          << field(QStringLiteral("Text12"), QStringLiteral("大写金额"), 6, 25, 155, capital);
    // Labels 14 and 16 have no caption, which leaves blank ruled boxes beside the two names.
    items << label(QStringLiteral("Label13"), QStringLiteral("收款人"), 7, 0, 25)
          << Label(QStringLiteral("Label14"), QString(), 7, 25, 60, text, kLeft, true)
          << label(QStringLiteral("Label15"), QStringLiteral("交款人"), 7, 85, 35)
          << Label(QStringLiteral("Label16"), QString(), 7, 120, 60, text, kLeft, true);
    items << Field(QStringLiteral("Text13"), kCommand, QStringLiteral("操作员"), 8, 0, 90, text, kLeft, false)
          << Label(QStringLiteral("Label17"), QStringLiteral("打印日期：%D"), 8, 90, 90, text, kRight);
    d.detail.minLineHeight = 10.5;
}

QVariantList CopyRow(const ReceiptValues& v, bool driversCopy)
{
    // A reprint of void payment 42 reads "00000042  补打  作废". The marks are added only here, so
    // v.number itself stays plain.
    QString number = v.number;
    if (v.reprint)
        number += QStringLiteral("  补打");
    if (v.voided)
        number += QStringLiteral("  作废");
    // The values are matched to kFields by position: both lists hold 14 entries and must change
    // together. The two copies differ only in the first two, the cut line and the copy's name.
    return {driversCopy ? CutLine() : QString(),
            driversCopy ? QStringLiteral("收据") : QStringLiteral("存根"),
            number,
            DateText(v.paid),
            v.licence,
            v.name,
            DateText(v.paid) + QStringLiteral(" 至 ") + DateText(v.validUntil),
            v.kind,
            YuanFigure(v.rent),
            YuanFigure(v.fine),
            YuanFigure(v.total),
            QStringLiteral("人民币") + CapitalAmount(v.total),
            v.operatorCode.isEmpty() ? QString() : QStringLiteral("操作员：") + v.operatorCode,
            v.voided ? QStringLiteral("【作 废】") : QString()};
}

// Why an amount of the payment cannot be printed, or nothing when it can.
QString AmountProblem(const QString& what, const QVariant& stored, const Cents& cents)
{
    // The message shows the stored amount, because a value such as 12.345 has no exact figure in
    // cents.
    const QString shown = DecimalText(stored.toDouble());
    switch (cents.problem) {
    case CentsProblem::None:
    // An empty amount passes here. That suits rent and fine, which may be missing; the caller
    // refuses an empty total beforehand.
    case CentsProblem::NoValue:
        return {};
    case CentsProblem::FractionOfCent:
        return QStringLiteral("此交费记录的%1（%2）超过两位小数，不能打印收据。").arg(what, shown);
    case CentsProblem::TooLarge:
        return QStringLiteral("此交费记录的%1（%2）超出收据能写的金额，不能打印收据。").arg(what, shown);
    }
    return {};
}

} // namespace

QString ReceiptNumber(qint64 key)
{
    // Pads with zeros to eight digits, so 42 becomes 00000042; a longer number is not cut.
    return QStringLiteral("%1").arg(key, 8, 10, QLatin1Char('0'));
}

bool ReceiptValuesOf(qint64 key, const QVariantMap& row, const ReceiptInput& input, ReceiptValues* out,
                     QString* why)
{
    const QVariant storedTotal = row.value(Columns::kTotal);
    const Cents total = CentsOf(storedTotal);
    // This test must come before AmountProblem, which lets an empty amount through.
    if (total.problem == CentsProblem::NoValue) {
        *why = QStringLiteral("此交费记录没有合计金额，不能打印收据。");
        return false;
    }
    if (const QString problem = AmountProblem(Columns::kTotal, storedTotal, total); !problem.isEmpty()) {
        *why = problem;
        return false;
    }
    // A total of exactly 0 still gets a receipt.
    if (total.value < 0) {
        *why = QStringLiteral("此交费记录的合计为负数（%1），不能打印收据。").arg(DecimalText(storedTotal.toDouble()));
        return false;
    }
    // Index 0 is the rent and 1 the fine, in the order of names; the assignments below rely on it.
    Cents parts[2];
    const QString names[2] = {Columns::kRent, Columns::kFine};
    for (int i = 0; i < 2; ++i) {
        const QVariant stored = row.value(names[i]);
        parts[i] = CentsOf(stored);
        if (const QString problem = AmountProblem(names[i], stored, parts[i]); !problem.isEmpty()) {
            *why = problem;
            return false;
        }
    }

    ReceiptValues v;
    // A payment's own receipt number; one stored before the ledger kept them
    // has none but its row key.
    const QVariant stored = row.value(Columns::kReceiptNo);
    // With no stored number, the payment with key 17 prints as 00000017. A column absent from the
    // row counts as null too.
    v.number = ReceiptNumber(stored.isNull() ? key : stored.toLongLong());
    // The void time may be null or an empty text, and both mean that the payment stands.
    v.voided = !row.value(Columns::kVoidAt).isNull() && !row.value(Columns::kVoidAt).toString().isEmpty();
    v.voidReason = row.value(Columns::kVoidWhy).toString();
    v.licence = row.value(Columns::kLicence).toString();
    v.name = row.value(Columns::kName).toString();
    v.kind = row.value(Columns::kMark).toString();
    v.paid = row.value(Columns::kPaid).toDate();
    v.validUntil = row.value(Columns::kValidUntil).toDate();
    // After the loop above, the only problem left is an empty amount, which prints as 0.
    v.rent = parts[0].ok() ? parts[0].value : 0;
    v.fine = parts[1].ok() ? parts[1].value : 0;
    // The total comes from its own stored column and is not worked out from rent and fine.
    v.total = total.value;
    // A code given by the caller wins over the one stored with the payment. When both are empty,
    // CopyRow leaves that line blank.
    v.operatorCode = input.operatorCode.isEmpty() ? row.value(Columns::kTakenBy).toString() : input.operatorCode;
    v.reprint = input.reprint;
    *out = v;
    return true;
}

bool ReadReceipt(const ReceiptInput& input, ReceiptValues* out, QString* why)
{
    // A negative key means that no row is selected.
    if (input.paymentKey < 0) {
        *why = QStringLiteral("请先在查询结果中选中一条交费记录。");
        return false;
    }
    RecordView payments;
    payments.setSource(QStringLiteral("sf"));
    // A failed move without an error text means that the row is gone; with one, the reading itself
    // failed.
    if (!payments.moveToKey(input.paymentKey)) {
        *why = payments.lastError().isEmpty() ? QStringLiteral("此交费记录已不存在，不能打印收据。")
                                              : QStringLiteral("收据无法生成：") + payments.lastError();
        return false;
    }
    QVariantMap row;
    for (const QString& column : ColumnNames(QStringLiteral("sf")))
        row.insert(column, payments.field(column));
    // ReceiptValuesOf reads columns by name from one map, so both column lists go into it. A
    // column on both lists is simply written again.
    for (const Column& column : DeskColumns(QStringLiteral("sf")))
        row.insert(column.name, payments.field(column.name));
    return ReceiptValuesOf(input.paymentKey, row, input, out, why);
}

ReceiptReport::ReceiptReport(const ReceiptValues& values, const LayoutContext& context)
    : m_number(values.number)
{
    m_definition.name = QStringLiteral("收据") + values.number;
    // This must equal the name that DefineCopy gave to its fields.
    m_definition.dataMember = kCommand;
    m_definition.orientation = QPageLayout::Portrait;
    DefineCopy(m_definition);

    m_data.dataMember = kCommand;
    m_data.fields = kFields;

    // The driver's copy starts half the sheet's body below the desk's, less
    // half its cut line, so that the cut line runs across the middle of the
    // sheet (the margins above and below are equal).
    m_data.rows = {CopyRow(values, false)};
    // Only the desk's copy is in the data so far, so the lowest text edge gives the height of one
    // copy. If no page came back, value(0) yields an empty one and the loop does nothing.
    const LaidPage one = LayOut(m_definition, m_data, context).pages.value(0);
    const double top = m_definition.margins.top();
    double bottom = top;
    double cutLine = 0;
    for (const LaidText& t : one.texts) {
        bottom = std::max(bottom, t.rect.bottom());
        if (t.item == QLatin1String("Text1"))
            cutLine = t.rect.height();
    }
    const double half = (m_definition.pageSizeMm().height() - top - m_definition.margins.bottom()) / 2;
    // Take a page 297 high with margins of 15, a copy 110 high and a cut line of 10. Half the body
    // is 133.5, so the gap is 133.5 - 110 - 5 = 18.5. The second copy starts at 15 + 110 + 18.5 =
    // 143.5, and the middle of its cut line falls at 148.5, half of 297. A copy too tall for its
    // half gets a gap of 0, never a negative one.
    m_definition.detail.spaceAfter = std::max(0.0, half - (bottom - top) - cutLine / 2);

    // The second row is added only after measuring, and the layout is run again because the gap
    // has changed.
    m_data.rows << CopyRow(values, true);
    m_pages = LayOut(m_definition, m_data, context);
}

QString ReceiptReport::caption() const
{
    return QStringLiteral("收款收据 ") + m_number;
}
