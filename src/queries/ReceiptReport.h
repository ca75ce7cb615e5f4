#pragma once
// The receipt of one payment, laid out by the report writer: two copies on one
// A4 page, the desk's copy ("存根") in the upper half and the driver's
// ("收据") in the lower half below a cut line across the middle of the sheet.
// Each copy holds the title, the system title, the receipt number (the
// payment's own, eight digits; its store key for a payment stored before the
// ledger numbered them), a 作废 stamp on a void payment's, the payment date, licence, name, the
// period paid for, the fee kind, rent, fine and total in figures, the total
// in capital numerals, lines for "收款人" and "交款人", and the operator who
// took the payment when that is known.
#include <QDate>
#include <QString>
#include <QVariantMap>

#include "ReportDefinition.h"
#include "ReportLayout.h"

// What a receipt is asked for.
struct ReceiptInput {
    qint64 paymentKey = -1;   // the payment's store key (id in sf)
    QString operatorCode;     // who took the payment; printed when set
    bool reprint = false;     // a further receipt for the same payment: "补打" beside the number
};

// A payment as its receipt writes it; amounts in exact cents.
struct ReceiptValues {
    QString number;           // 00000042
    QString licence;
    QString name;
    QString kind;
    QDate paid;
    QDate validUntil;
    qint64 rent = 0;
    qint64 fine = 0;
    qint64 total = 0;
    QString operatorCode;
    bool reprint = false;
    bool voided = false;      // stamped 作废
    QString voidReason;
};

// A receipt number as printed: zero-padded to eight digits.
QString ReceiptNumber(qint64 key);

// The receipt of a payment row (the stored values of sf by column name). The
// total must be there, not negative, and a whole number of cents; rent and
// fine must be whole numbers of cents (no value counts as 0). False with the
// message that says why no receipt is printed.
bool ReceiptValuesOf(qint64 key, const QVariantMap& row, const ReceiptInput& input, ReceiptValues* out,
                     QString* why);
// The same for the payment in clgl.mdb with the input's key.
bool ReadReceipt(const ReceiptInput& input, ReceiptValues* out, QString* why);

class ReceiptReport {
public:
    ReceiptReport(const ReceiptValues& values, const report::LayoutContext& context);

    const report::ReportDefinition& definition() const { return m_definition; }
    const report::ReportData& data() const { return m_data; }
    const report::LaidReport& pages() const { return m_pages; }
    // The preview's caption: 收款收据 00000042.
    QString caption() const;

private:
    report::ReportDefinition m_definition;
    report::ReportData m_data;
    report::LaidReport m_pages;
    QString m_number;
};
