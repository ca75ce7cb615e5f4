/*
 * Turns the typed rent and fine into the amounts to store, and sorts out fines that cannot be
 * taken.
 */
#include "PaymentAmounts.h"

#include "Numbers.h"

PaymentAmounts AmountsFor(const QString& rentText, const QString& fineText)
{
    const double rent = LeadingNumber(rentText);
    const double fine = LeadingNumber(fineText);
    PaymentAmounts a;
    // The decimal sum is preferred because doubles can leave a trace: 0.1 + 0.2 gives
    // 0.30000000000000004.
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
    if (fineText.trimmed().isEmpty())
        return FineProblem::None;
    if (!IsPlainDecimal(fineText))
        return FineProblem::NotANumber;
    const double fine = fineText.trimmed().toDouble();
    if (fine < 0)
        return FineProblem::Negative;
    if (fine > kFineLimit)
        return FineProblem::TooLarge;
    return FineProblem::None;
}
