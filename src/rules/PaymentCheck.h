#pragma once
// The values a payment stores, read before anything is written: a payment
// whose dates or amounts cannot be read is refused with a message saying which
// value is wrong, and sf stays as it is.
#include <QDate>
#include <QString>

#include "PaymentAmounts.h"
#include "PaymentPeriod.h"

struct PaymentInput {
    PaymentMode mode = PaymentMode::BackPayment;
    QString bj;               // "1" when the lookup found the licence overdue
    QString lastValidUntil;   // the status label of the last valid-until date
    QString yx, yx1, jn1;     // what the period computation left
    QString rentText;         // the rent box
    QString fineText;         // the fine box
    QDate today;
};

// The box the operator has to put right.
enum class PaymentField { None, Licence, Rent, Fine, PaymentDate };

struct PaymentReading {
    QString problem;          // empty when the payment can be stored
    PaymentField field = PaymentField::None;
    QDate validUntil;         // 有效日期
    QDate paid;               // 交纳日期
    QString rentText;         // 租金, as ReadRent reads it ("90" for " 90")
    QString fineText;         // 罚金, as FineText gives it ("0" for an empty box)

    bool ok() const { return problem.isEmpty(); }
};

// Reads the payment: the valid-until date from yx (today mode) or yx1 (back
// payment); the payment date from the last valid-until date when overdue,
// else today (today mode) or jn1 (back payment), which must lie in
// PaymentDateRange. An empty fine box counts as 0; a fine must pass CheckFine.
PaymentReading ReadPayment(const PaymentInput& in);

// The messages (title "收费").
namespace PaymentMessages {
QString noRent();                                  // "请输入租金!"
QString rent();                                    // every rent that ReadRent does not read
QString fineNotANumber();
QString fineNegative();
QString fineTooLarge();
QString fineTooManyDecimals();
QString fineMessage(FineProblem problem);          // one of the four, empty for None
QString noPeriod();
QString validUntilNotADay(const QString& text);
QString paymentDateNotADay(const QString& text);
QString lastValidUntilNotADay(const QString& text);
} // namespace PaymentMessages
