#pragma once
#include <QString>

// The amounts stored with a payment. Rent and fine are the numbers their texts
// begin with (0 when a text begins with no number). The depreciation share is
// rent / 3 * 2 and the management share rent / 3, each as decimal text with at
// most 15 significant digits (rent 100: "66.6666666666667", "33.3333333333333");
// the fine goes only into the total.
struct PaymentAmounts {
    double total = 0;        // 合计: rent + fine, the double nearest the exact decimal sum
    QString totalText;       // the exact decimal sum ("98.04"), never in exponent form
    QString depreciation;    // 折旧
    QString management;      // 管理
};

// When both texts are plain decimal amounts (IsPlainDecimal, no "-"), the
// total is their exact decimal sum; otherwise the sum of their leading numbers.
PaymentAmounts AmountsFor(const QString& rentText, const QString& fineText);

// The highest fine taken. No real fine comes near it; a larger figure is a
// slip of the keyboard (an extra digit, a date typed into the wrong box).
inline constexpr int kFineLimit = 100000;

enum class FineProblem { None, NotANumber, Negative, TooLarge, TooManyDecimals };

// The one reading of the fine box, at Enter there and when the payment is
// stored: the blanks around it dropped, then plain ASCII digits with at most
// two decimals after a point (20, 12.5, 0.05), from 0 to kFineLimit. An empty
// box is a fine of 0. A sign, exponents, grouping, "inf" and "nan" are not
// amounts ("-" in front is named as a negative fine).
FineProblem CheckFine(const QString& fineText);
// The fine as it is stored: "0" for an empty box, else the text without the
// blanks around it.
QString FineText(const QString& fineText);
