#pragma once
// The period a payment buys: the valid-until text worked out when Enter is
// pressed in the payment-date box, from today (today mode) or from the
// licence's last valid-until date or the typed eight digits (back payment).
#include <QDate>
#include <QString>

enum class PaymentMode { Today, BackPayment };

// The payment window's values of the computation (all text, empty at start).
struct PeriodValues {
    QString yx;    // valid-until text, today mode
    QString yx1;   // valid-until text, back-payment mode
    QString jn1;   // payment date text, back-payment mode
    QString nf, yf, rq;      // year, month, day of the start date
    QString nf1, yf1, rq1;   // year, month, day of the valid-until date being built
};

// Every key press in the payment-date box, and any change of the rent or
// payment-date text, forgets the computed period.
void ForgetPeriod(PeriodValues& v);
// A new licence lookup forgets everything the last computation left
// (yx, yx1, jn1, nf1, yf1, rq1); nf, yf, rq are the lookup's to set.
void ForgetComputation(PeriodValues& v);

// The day text of a valid-until date in the given year and month: the start
// day as it came ("05" stays "05"), or, when that month has fewer days, the
// month's last day (31 into April gives "30", 29 to 31 into February "28",
// or "29" in a leap year). A year, month or day that is no number leaves the
// day as it came.
QString CarriedDay(const QString& year, const QString& month, const QString& day);

// Enter in the payment-date box. rentText is the rent box, typedDate the
// payment-date box, lastValidUntil the status label of the last valid-until
// date (empty when the licence has never paid). Returns the text for the
// valid-until box: yx or yx1, empty when the rent matches no row of the rent
// table. Year and month are written without leading zeros, the day as it
// came, or the target month's last day when that month lacks it
// (CarriedDay).
QString ComputePeriod(PeriodValues& v, PaymentMode mode, const QString& rentText, const QString& typedDate,
                      const QString& lastValidUntil, const QDate& today);
