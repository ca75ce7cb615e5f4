#pragma once
#include <QString>

// The amounts stored with a payment. Rent and fine are the numbers their texts
// begin with (0 when a text begins with no number). The depreciation share is
// rent / 3 * 2 and the management share rent / 3, each as decimal text with at
// most 15 significant digits (rent 100: "66.6666666666667", "33.3333333333333");
// the fine goes only into the total.
struct PaymentAmounts {
    double total = 0;        // 合计: rent + fine
    QString depreciation;    // 折旧
    QString management;      // 管理
};

PaymentAmounts AmountsFor(const QString& rentText, const QString& fineText);
