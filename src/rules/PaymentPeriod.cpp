#include "PaymentPeriod.h"

#include "DateText.h"
#include "Numbers.h"
#include "RentTable.h"

#include <QRegularExpression>
#include <cmath>
#include <optional>

void ForgetPeriod(PeriodValues& v)
{
    v.yx.clear();
    v.yx1.clear();
}

void ForgetComputation(PeriodValues& v)
{
    ForgetPeriod(v);
    v.jn1.clear();
    v.nf1.clear();
    v.yf1.clear();
    v.rq1.clear();
}

QString CarriedDay(const QString& year, const QString& month, const QString& day)
{
    bool yearOk = false, monthOk = false, dayOk = false;
    const int y = year.toInt(&yearOk);
    const int m = month.toInt(&monthOk);
    const int d = day.toInt(&dayOk);
    if (!yearOk || !monthOk || !dayOk || y < 1 || m < 1 || m > 12 || d < 1 || d > 31)
        return day;
    const int last = QDate(y, m, 1).daysInMonth();
    return d > last ? QString::number(last) : day;
}

namespace {

// A year text read as a number the way a number column takes it: blanks around
// it, a sign, a decimal point and an exponent allowed; nothing when it is no
// finite number.
std::optional<double> YearNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString todayPeriod(PeriodValues& v, const QString& rentText, const QDate& today)
{
    // On the first of a month the period runs to the second.
    v.rq = today.day() == 1 ? QStringLiteral("2") : QString::number(today.day());
    if (const auto months = MonthsForRent(rentText)) {
        int month = today.month() + *months;
        int year = today.year();
        if (month > 12) {
            year += 1;
            month -= 12;
        }
        v.nf1 = QString::number(year);
        v.yf1 = QString::number(month);
        v.rq1 = CarriedDay(v.nf1, v.yf1, v.rq);
        v.yx = JoinedDateText(v.nf1, v.yf1, v.rq1);
    }
    const QString shown = v.yx;
    v.nf.clear();
    v.yf.clear();
    v.rq.clear();
    v.nf1.clear();
    v.yf1.clear();
    v.rq1.clear();
    return shown;
}

QString backPaymentPeriod(PeriodValues& v, const QString& rentText, const QString& typedDate,
                          const QString& lastValidUntil)
{
    if (lastValidUntil.isEmpty()) {
        // Never paid: the period starts at the typed eight digits.
        v.nf = typedDate.mid(0, 4);
        v.yf = typedDate.mid(4, 2);
        v.rq = typedDate.right(2);
    }
    // Otherwise nf, yf, rq hold the last valid-until date split by the lookup.
    v.jn1 = DashedDate(typedDate);
    if (const auto months = MonthsForRent(rentText)) {
        double month = LeadingNumber(v.yf) + *months;   // "01" is 1, an empty text 0
        if (month > 12) {
            // A year that is no number leaves the year part empty.
            if (const auto year = YearNumber(v.nf))
                v.nf1 = DecimalText(*year + 1);
            month -= 12;
        } else {
            v.nf1 = v.nf;
        }
        v.yf1 = DecimalText(month);
        v.rq1 = CarriedDay(v.nf1, v.yf1, v.rq);
        v.yx1 = JoinedDateText(v.nf1, v.yf1, v.rq1);
    }
    return v.yx1;
}

} // namespace

QString ComputePeriod(PeriodValues& v, PaymentMode mode, const QString& rentText, const QString& typedDate,
                      const QString& lastValidUntil, const QDate& today)
{
    ForgetPeriod(v);
    v.nf1.clear();
    v.yf1.clear();
    v.rq1.clear();
    if (mode == PaymentMode::Today)
        return todayPeriod(v, rentText, today);
    return backPaymentPeriod(v, rentText, typedDate, lastValidUntil);
}
