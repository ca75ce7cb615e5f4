/*
 * Turns one CashDesk::Settlement and the optional counted cash into a printable sheet.
 * SettlementLines builds the text under the table and serves the window's list as well, so both
 * say the same. The constructor fills the report definition, then the data rows, and last lays
 * both out into pages; the three results stay in the object for the preview and the workbook
 * export. Amounts are whole cents until they are formatted.
 */
#include "SettlementReport.h"

#include "DateText.h"
#include "Fonts.h"

using namespace report;
using CashDesk::CentsText;

namespace {

constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

const QString kCommand = QStringLiteral("settlement");
const QStringList kFields{QStringLiteral("项目"), QStringLiteral("笔数"), QStringLiteral("租金"),
                          QStringLiteral("罚金"), QStringLiteral("合计")};

QString Yuan(qint64 cents)
{
    return QStringLiteral("￥") + CentsText(cents);
}

// Pads with zeros to eight digits: 42 becomes 00000042, and a longer number is kept whole.
QString Number(qint64 n)
{
    return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
}

// The three-string arg fills all markers in one pass, so a % inside the licence is not taken for a
// marker.
QString PaymentText(const CashDesk::SettledPayment& p)
{
    return QStringLiteral("%1 %2 %3").arg(Number(p.number), p.licence, Yuan(p.total));
}

} // namespace

QString SettlementWho(const CashDesk::Settlement& s)
{
    return s.operatorCode.isEmpty() ? QStringLiteral("全部收款员") : s.operatorCode;
}

QStringList SettlementLines(const CashDesk::Settlement& s, const std::optional<qint64>& cash)
{
    QStringList lines;
    // Voided and deleted payments used up a receipt number too: 10 counted, 1 voided and 1 deleted
    // make 12.
    const int used = int(s.counted.size() + s.voided.size() + s.deleted.size());
    // A firstNumber of 0 stands for a day without receipts. The two-string arg takes %1 and %2,
    // which leaves %3 for the count.
    lines << (s.firstNumber > 0 ? QStringLiteral("收据号：%1 至 %2，本次用 %3 张")
                                      .arg(Number(s.firstNumber), Number(s.lastNumber))
                                      .arg(used)
                                : QStringLiteral("收据号：本日无收据"));
    if (s.gaps.isEmpty()) {
        lines << QStringLiteral("其间未用号码：无");
    } else {
        QStringList gaps;
        // A gap of one number prints alone, a longer one as from–to, each with its reason in
        // brackets.
        for (const CashDesk::NumberGap& g : s.gaps)
            gaps << (g.from == g.to ? Number(g.from) : Number(g.from) + QStringLiteral("–") + Number(g.to))
                        + QStringLiteral("（") + g.why + QStringLiteral("）");
        lines << QStringLiteral("其间未用号码：") + gaps.join(QStringLiteral("；"));
    }
    QStringList voided;
    for (const CashDesk::SettledPayment& p : s.voided)
        voided << PaymentText(p) + QStringLiteral(" 原因：%1（%2 于 %3 作废）").arg(p.voidWhy, p.voidBy, p.voidAt);
    lines << QStringLiteral("作废 %1 笔：").arg(s.voided.size()) + (voided.isEmpty() ? QStringLiteral("无")
                                                                                     : voided.join(QStringLiteral("；")));
    QStringList deleted;
    for (const CashDesk::SettledPayment& p : s.deleted)
        deleted << PaymentText(p) + QStringLiteral("（%1 于 %2 删除，未记原因）").arg(p.deletedBy, p.deletedAt);
    lines << QStringLiteral("删除 %1 笔：").arg(s.deleted.size())
                 + (deleted.isEmpty() ? QStringLiteral("无") : deleted.join(QStringLiteral("；")));
    QStringList again;
    for (const CashDesk::Reprint& r : s.reprints)
        again << QStringLiteral("%1（%2，%3）").arg(r.number, r.by, r.at);
    lines << QStringLiteral("补打收据 %1 张：").arg(s.reprints.size())
                 + (again.isEmpty() ? QStringLiteral("无") : again.join(QStringLiteral("；")));
    QString money = QStringLiteral("应收现金：%1").arg(Yuan(s.total));
    // No value means the cash was not filled in, which differs from a count of 0. 113050 cents
    // against 113000 due gives a difference of 50; a shortage comes out negative.
    if (cash)
        money += QStringLiteral("    实收现金：%1    差额：%2").arg(Yuan(*cash), Yuan(*cash - s.total));
    else
        money += QStringLiteral("    实收现金：（未填）");
    lines << money;
    // Closing is per operator, so the sheet for all of them has no such line: 7 lines instead of
    // 8.
    if (!s.operatorCode.isEmpty())
        lines << (s.closing.closed ? QStringLiteral("结账：已结账（结账人 %1，%2）").arg(s.closing.by, s.closing.at)
                                   : QStringLiteral("结账：未结账"));
    lines << QStringLiteral("操作日志末笔校验值：")
            + (s.journalHash.isEmpty() ? QStringLiteral("（操作日志为空）") : s.journalHash);
    return lines;
}

SettlementReport::SettlementReport(const CashDesk::Settlement& s, const std::optional<qint64>& cash,
                                   const LayoutContext& context)
{
    ReportDefinition& d = m_definition;
    d.name = QStringLiteral("交班结算 %1 %2").arg(DateDisplayText(s.day), SettlementWho(s));
    d.dataMember = kCommand;
    d.orientation = QPageLayout::Portrait;
    const double w = d.bodyWidth();
    const QFont text = SongTi(10.5);
    const QFont bold = SongTi(10.5, true);

    d.reportHeader.items << Label(QStringLiteral("Label1"), QStringLiteral("交班结算单"), 0, 0, w, SongTi(18, true),
                                  kCentre)
                         << Label(QStringLiteral("Label2"),
                                  QStringLiteral("结算日期：%1    收款员：%2").arg(DateDisplayText(s.day), SettlementWho(s)),
                                  1, 0, w * 0.6, text, kLeft)
                         << Label(QStringLiteral("Label3"), QStringLiteral("制表日期：%D"), 1, w * 0.6, w * 0.4, text,
                                  kRight);
    d.reportHeader.minLineHeight = 9;
    // The first four columns take 140 and the last gets the rest of the body: with w at 180 it is
    // 40 wide. The loop indexes widths by kFields, so both need the same length.
    const double widths[] = {60, 20, 30, 30, w - 140};
    double left = 0;
    for (int i = 0; i < kFields.size(); ++i) {
        d.pageHeader.items << Label(QStringLiteral("Label%1").arg(10 + i), kFields[i], 0, left, widths[i], bold, kCentre,
                                    true);
        d.detail.items << Field(QStringLiteral("Text%1").arg(1 + i), kCommand, kFields[i], 0, left, widths[i], text,
                                i == 0 ? kLeft : kRight, true);
        left += widths[i];
    }
    const QStringList lines = SettlementLines(s, cash);
    // The labels run from Label20 and stay short of Label40. After 8 lines, 0 to 7, line is 8; the
    // extra step leaves that row blank and puts the signatures on 9.
    int line = 0;
    for (const QString& l : lines)
        d.reportFooter.items << Label(QStringLiteral("Label%1").arg(20 + line), l, line, 0, w, text, kLeft), ++line;
    // The signatures: the clerk's and the checker's.
    ++line;
    d.reportFooter.items << Label(QStringLiteral("Label40"), QStringLiteral("收款员（签字）：________________"), line,
                                  0, w / 2, text, kLeft)
                         << Label(QStringLiteral("Label41"), QStringLiteral("复核人（签字）：________________"), line,
                                  w / 2, w / 2, text, kLeft);
    d.reportFooter.spaceBefore = 4;
    d.reportFooter.minLineHeight = 8;

    // The data carries the same member and field names as the detail fields above, and each row
    // lists its values in the order of kFields.
    m_data.dataMember = kCommand;
    m_data.fields = kFields;
    for (const CashDesk::KindSum& k : s.kinds)
        m_data.rows << QVariantList{QStringLiteral("交费种类 ") + k.kind, k.count, CentsText(k.rent),
                                    CentsText(k.fine), CentsText(k.total)};
    // The sums are an ordinary last row, so data() hands them to the workbook too; without kinds
    // it is the only row.
    m_data.rows << QVariantList{QStringLiteral("合    计"), s.count, CentsText(s.rent), CentsText(s.fine),
                                CentsText(s.total)};
    m_pages = LayOut(d, m_data, context);
}
