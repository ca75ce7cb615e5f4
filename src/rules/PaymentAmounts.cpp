/*
 * Judges the fine text and works out the amounts of a payment. AmountsFor checks nothing itself: a
 * text it cannot add exactly still gives a total, from its leading number. CheckFine does the
 * refusing and FineText gives the stored form; both trim first, so a box of blanks counts as empty
 * in each.
 */
#include "PaymentAmounts.h"

#include "Numbers.h"

PaymentAmounts AmountsFor(const QString& rentText, const QString& fineText)
{
    const double rent = LeadingNumber(rentText);
    const double fine = LeadingNumber(fineText);
    PaymentAmounts a;
    // "90abc" gives no exact sum, so the total comes from its leading 90 and the text from the
    // double.
    if (const auto exact = DecimalSum(rentText, fineText)) {
        a.totalText = *exact;
        a.total = exact->toDouble();
    } else {
        a.total = rent + fine;
        a.totalText = DecimalText(a.total);
    }
    a.depreciation = DecimalText(rent / 3 * 2);
    a.management = DecimalText(rent / 3);
    return a;
}

FineProblem CheckFine(const QString& fineText)
{
    QString text = fineText.trimmed();
    if (text.isEmpty())
        return FineProblem::None;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    auto digits = [](const QString& s) {
        for (QChar c : s)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return true;
    };
    // Stricter than IsPlainDecimal: ".5" and "12." are refused here.
    if (whole.isEmpty() || !digits(whole) || !digits(fraction) || (point >= 0 && fraction.isEmpty()))
        return FineProblem::NotANumber;
    if (negative && text.toDouble() != 0)
        return FineProblem::Negative;
    if (negative)
        return FineProblem::NotANumber;
    // Decimals are judged before size: "100000.001" has too many decimals, "100000.01" is too
    // large, "100000" passes.
    if (fraction.size() > 2)
        return FineProblem::TooManyDecimals;
    if (text.toDouble() > kFineLimit)
        return FineProblem::TooLarge;
    return FineProblem::None;
}

QString FineText(const QString& fineText)
{
    const QString text = fineText.trimmed();
    return text.isEmpty() ? QStringLiteral("0") : text;
}
