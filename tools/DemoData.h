#pragma once
// Demo data for a fresh or existing clgl.mdb: invented practitioners in cyry,
// each with a history of rent payments in sf, drawn from a seeded generator so
// that the same seed and the same "today" give the same rows.
#include <QDate>
#include <QString>
#include <QtGlobal>
#include <functional>

constexpr quint64 kDefaultDemoSeed = 20061110;

// How far the work is: the stage ("写入交费记录"), the units done in it and
// its whole.
using DemoProgress = std::function<void(const QString& stage, qint64 done, qint64 total)>;

struct DemoOptions {
    int practitioners = 0;
    quint64 seed = kDefaultDemoSeed;
    QDate today;   // registrations and payments lie in the ten years before it
    DemoProgress progress;   // may be empty
};

struct DemoResult {
    qint64 practitioners = 0;
    qint64 payments = 0;
    qint64 overdue = 0;        // licences whose last valid-until date lies before today
    qint64 withoutPayments = 0;
    qint64 elapsedMs = 0;      // generation and storing together
};

// Appends the demo rows to the database file at path in one transaction
// (nothing is added when it fails). A ledger that holds payments is refused:
// the demo rows have no journal rows and would mix with real accounts.
// Licence numbers already present in cyry are skipped.
bool AddDemoData(const QString& path, const DemoOptions& options, DemoResult* result, QString* error);
