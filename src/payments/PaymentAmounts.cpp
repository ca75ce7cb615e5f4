#include "PaymentAmounts.h"

#include "Numbers.h"

PaymentAmounts AmountsFor(const QString& rentText, const QString& fineText)
{
    const double rent = LeadingNumber(rentText);
    const double fine = LeadingNumber(fineText);
    PaymentAmounts a;
    a.total = rent + fine;
    a.depreciation = DecimalText(rent / 3 * 2);
    a.management = DecimalText(rent / 3);
    return a;
}
