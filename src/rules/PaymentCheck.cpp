/*
 * Turns the raw texts of a payment into dates and amounts, or into the first problem found.
 * ReadPayment goes through rent, fine, valid-until date and payment date in that order and stops
 * at the first that fails, so the operator gets one message and one box to correct. The texts of
 * the period come ready from ComputePeriod, so that has to run before this. Nothing is stored
 * here.
 */
#include "PaymentCheck.h"

#include "DateText.h"
#include "RentTable.h"

namespace PaymentMessages {
QString noRent() { return QStringLiteral("请输入租金!"); }
QString rent()
{
    return QStringLiteral("输入数据值有误：交纳租金只能是90的1至12倍（90、180、……、1080），只写数字，"
                          "请重新输入租金。");
}
QString fineNotANumber()
{
    // The limit is filled in from kFineLimit, so the message follows the rule that CheckFine
    // applies.
    return QStringLiteral("罚金不是数字，请输入0至%1之间的金额，如20或12.5（没有罚金请输入0）。").arg(kFineLimit);
}
QString fineNegative()
{
    return QStringLiteral("罚金不能是负数，请输入0至%1之间的金额（没有罚金请输入0）。").arg(kFineLimit);
}
QString fineTooLarge()
{
    return QStringLiteral("罚金超过上限%1元，请核对后重新输入罚金。").arg(kFineLimit);
}
QString fineTooManyDecimals()
{
    return QStringLiteral("罚金最多只能有两位小数（到分），请输入0至%1之间的金额，如20或12.5。").arg(kFineLimit);
}
QString fineMessage(FineProblem problem)
{
    switch (problem) {
    case FineProblem::None: return {};
    case FineProblem::NotANumber: return fineNotANumber();
    case FineProblem::Negative: return fineNegative();
    case FineProblem::TooLarge: return fineTooLarge();
    case FineProblem::TooManyDecimals: return fineTooManyDecimals();
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can point out a new one.
    return {};
}
QString noPeriod() { return QStringLiteral("有效日期还没有算出，请在交纳日期中再按一次回车键。"); }
QString validUntilNotADay(const QString& text)
{
    return QStringLiteral("有效日期“%1”不是日历上的日期（该月没有这一天），不能保存，"
                          "请改换交纳日期或租金后在交纳日期中按回车键重新计算。")
        .arg(text);
}
QString paymentDateNotADay(const QString& text)
{
    return QStringLiteral("交纳日期“%1”不是正确的日期，请按“19810101”的格式重新输入交纳日期，再按回车键。")
        .arg(text);
}
QString lastValidUntilNotADay(const QString& text)
{
    return QStringLiteral("上次交费的有效日期“%1”不能读取，请重新输入牌证号并按回车键查询。").arg(text);
}
} // namespace PaymentMessages

namespace {
// Takes the reading by value and keeps what was already read: a refused fine still carries the
// rent text. A non-empty problem is what makes ok() false.
PaymentReading refused(PaymentReading r, const QString& problem, PaymentField field)
{
    r.problem = problem;
    r.field = field;
    return r;
}
} // namespace

PaymentReading ReadPayment(const PaymentInput& in)
{
    PaymentReading r;
    // Only a box with nothing in it lands here; one holding blanks goes on to ReadRent and gets
    // the general rent message.
    if (in.rentText.isEmpty())
        return refused(r, PaymentMessages::noRent(), PaymentField::None);
    const auto rent = ReadRent(in.rentText);
    if (!rent)
        return refused(r, PaymentMessages::rent(), PaymentField::Rent);
    r.rentText = *rent;
    // Normalised before the check, so an empty box is tested as "0" and passes.
    r.fineText = FineText(in.fineText);
    if (const FineProblem fine = CheckFine(r.fineText); fine != FineProblem::None)
        return refused(r, PaymentMessages::fineMessage(fine), PaymentField::Fine);

    // Empty when no period was computed or ForgetPeriod cleared it after a later change, which
    // keeps an outdated period from being stored.
    const QString period = in.mode == PaymentMode::Today ? in.yx : in.yx1;
    if (period.isEmpty())
        return refused(r, PaymentMessages::noPeriod(), PaymentField::PaymentDate);
    const auto validUntil = ReadDateText(period);
    if (!validUntil)
        return refused(r, PaymentMessages::validUntilNotADay(period), PaymentField::PaymentDate);
    r.validUntil = *validUntil;

    // Tested before the mode, so an overdue licence takes its last valid-until date in today mode
    // too.
    if (in.bj == QLatin1String("1")) {
        // Overdue: the payment counts from the last valid-until date.
        const auto last = ReadDateText(in.lastValidUntil);
        if (!last)
            return refused(r, PaymentMessages::lastValidUntilNotADay(in.lastValidUntil), PaymentField::Licence);
        r.paid = *last;
    } else if (in.mode == PaymentMode::Today) {
        r.paid = in.today;
    } else {
        // jn1 comes from the eight digits typed; a day outside the range of
        // payment dates is no payment date either.
        const auto paid = ReadDateText(in.jn1);
        const DateRange range = PaymentDateRange(in.today);
        // Both ends of the range are accepted. The null test must come first, as the comparisons
        // read the date.
        if (!paid || *paid < range.earliest || *paid > range.latest)
            return refused(r, PaymentMessages::paymentDateNotADay(in.jn1), PaymentField::PaymentDate);
        r.paid = *paid;
    }
    return r;
}
