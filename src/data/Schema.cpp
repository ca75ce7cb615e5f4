#include "Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

#include "Columns.h"
#include "JournalChain.h"
#include "Statement.h"
#include "StoreEngine.h"
#include "StoreSql.h"
#include "StoreTransaction.h"

namespace {

const QList<Column> kCyry = {
    {Columns::kLicence, ColumnType::Text},   {Columns::kName, ColumnType::Text},
    {Columns::kRegistered, ColumnType::Date}, {Columns::kSex, ColumnType::Text},
    {Columns::kBorn, ColumnType::Date}, {Columns::kPhone, ColumnType::Text},
    {Columns::kDomicile, ColumnType::Text},   {Columns::kCommunity, ColumnType::Text},
    {Columns::kIdNumber, ColumnType::Text}, {Columns::kAddress, ColumnType::Text},
    {Columns::kRemark, ColumnType::Text},     {Columns::kPhoto, ColumnType::Text},
};

const QList<Column> kSf = {
    {Columns::kLicence, ColumnType::Text},   {Columns::kName, ColumnType::Text},
    {Columns::kPaid, ColumnType::Date}, {Columns::kValidUntil, ColumnType::Date},
    {Columns::kRent, ColumnType::Number},   {Columns::kFine, ColumnType::Number},
    {Columns::kTotal, ColumnType::Number},   {Columns::kMark, ColumnType::Text},
    {Columns::kDepreciation, ColumnType::Number},   {Columns::kManagement, ColumnType::Number},
};

// What the cash desk keeps of each payment beside its named columns: they
// are columns of sf that no grid or report lists among "all columns".
const QList<Column> kSfDesk = {
    {Columns::kReceiptNo, ColumnType::Integer}, {Columns::kTakenAt, ColumnType::Text},
    {Columns::kTakenBy, ColumnType::Text},      {Columns::kVoidBy, ColumnType::Text},
    {Columns::kVoidAt, ColumnType::Text},       {Columns::kVoidWhy, ColumnType::Text},
};

// The receipt counter: one row, the number the next payment gets.
const QList<Column> kSjh = {
    {Columns::kNextReceipt, ColumnType::Integer},
};

// The days closed at the cash desk: one row per operator and day.
const QList<Column> kJz = {
    {Columns::kOperator, ColumnType::Text},   {Columns::kClosedDay, ColumnType::Date},
    {Columns::kClosedBy, ColumnType::Text},   {Columns::kClosedAt, ColumnType::Text},
};

const QList<Column> kGl = {
    {Columns::kOperatorCode, ColumnType::Text},
    {Columns::kOperatorPassword, ColumnType::Text},
    {Columns::kOperatorRights, ColumnType::Text},
};

// The journal: when (local time, to the second), who (the operator's code),
// where (the computer's name), what (the action), which row (its table and
// stored key) and the row's values before and after (Journal.h).
const QList<Column> kRz = {
    {Columns::kTime, ColumnType::Text},     {Columns::kOperator, ColumnType::Text},
    {Columns::kComputer, ColumnType::Text},   {Columns::kAction, ColumnType::Text},
    {Columns::kTable, ColumnType::Text},   {Columns::kRowKey, ColumnType::Integer},
    {Columns::kBefore, ColumnType::Text},   {Columns::kAfter, ColumnType::Text},
    // Version 2: who the store says wrote it, whence, and the chain's hash.
    {Columns::kDbUser, ColumnType::Text},   {Columns::kSource, ColumnType::Text},
    {Columns::kHash, ColumnType::Text},
};
// The columns rz had at version 1.
constexpr int kRzColumnsOfVersion1 = 8;

const QList<Column> kNone;

// The columns of rz as the ledger holds them: "name TYPE" each, id first.
bool rzShape(QSqlDatabase& db, QStringList* shape, StoreError* error)
{
    QSqlQuery q(db);
    if (!q.exec(StoreSql::journalShape(StoreSql::engineOf(db)))) {
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
        return false;
    }
    while (q.next())
        *shape << (q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString().toUpper());
    q.finish();
    return true;
}

// rz's shape at the latest version, or (version1) at version 1.
QStringList expectedRzShape(Engine engine, bool version1 = false)
{
    QStringList shape{QStringLiteral("id ") + StoreSql::idTypeName(engine)};
    for (const Column& c : version1 ? kRz.mid(0, kRzColumnsOfVersion1) : kRz)
        shape << c.name + QLatin1Char(' ') + StoreSql::typeName(c.type, engine);
    return shape;
}

// The names of rz and the indexes and triggers on it that the ledger holds.
bool rzObjects(QSqlDatabase& db, QStringList* names, StoreError* error)
{
    QSqlQuery q(db);
    if (!q.exec(StoreSql::journalObjects(StoreSql::engineOf(db)))) {
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
        return false;
    }
    while (q.next())
        *names << q.value(0).toString();
    q.finish();
    return true;
}

} // namespace

const QList<Column>& TableColumns(const QString& table)
{
    if (table == QLatin1String("cyry"))
        return kCyry;
    if (table == QLatin1String("sf"))
        return kSf;
    if (table == QLatin1String("gl"))
        return kGl;
    if (table == QLatin1String("rz"))
        return kRz;
    if (table == QLatin1String("sjh"))
        return kSjh;
    if (table == QLatin1String("jz"))
        return kJz;
    return kNone;
}

const QList<Column>& DeskColumns(const QString& table)
{
    return table == QLatin1String("sf") ? kSfDesk : kNone;
}

QStringList ColumnNames(const QString& table)
{
    QStringList names;
    for (const Column& c : TableColumns(table))
        names << c.name;
    return names;
}

bool HasColumn(const QString& table, const QString& column)
{
    for (const Column& c : TableColumns(table) + DeskColumns(table))
        if (c.name == column)
            return true;
    return false;
}

ColumnType TypeOfColumn(const QString& table, const QString& column)
{
    for (const Column& c : TableColumns(table) + DeskColumns(table))
        if (c.name == column)
            return c.type;
    return ColumnType::Text;
}

namespace {

// What the ledger holds of the journal: all of it, some, or an rz of
// another shape (shape gets its columns).
enum class JournalFound { Complete, Missing, OtherShape, Failed };

JournalFound findJournal(QSqlDatabase& db, QString* shape, StoreError* error)
{
    const Engine engine = StoreSql::engineOf(db);
    QStringList names;
    if (!rzObjects(db, &names, error))
        return JournalFound::Failed;
    bool complete = true;
    for (const QString& n : StoreSql::journalObjectNames(engine))
        if (!names.contains(n))
            complete = false;
    if (names.contains(QStringLiteral("rz"))) {
        QStringList found;
        if (!rzShape(db, &found, error))
            return JournalFound::Failed;
        if (found != expectedRzShape(engine) && found != expectedRzShape(engine, true)) {
            if (shape)
                *shape = found.join(QStringLiteral(", "));
            return JournalFound::OtherShape;
        }
    }
    return complete ? JournalFound::Complete : JournalFound::Missing;
}

bool run(QSqlDatabase& db, const QString& sql, StoreError* error)
{
    QSqlQuery q(db);
    return store::Run(q, sql, {}, error);
}

// Step 1: the journal rz, its indexes and its guards, each made where it is
// missing; a ledger whose rz has other columns is not ours to change.
bool addJournal(QSqlDatabase& db, StoreError* error, QString* otherShape)
{
    switch (findJournal(db, otherShape, error)) {
    case JournalFound::Complete:
        return true;
    case JournalFound::OtherShape:
    case JournalFound::Failed:
        return false;
    case JournalFound::Missing:
        break;
    }
    for (const QString& sql : StoreSql::journalSchema(StoreSql::engineOf(db)))
        if (!run(db, sql, error))
            return false;
    return true;
}

} // namespace

bool RemakeJournalTriggers(QSqlDatabase& db, StoreError* error)
{
    const Engine engine = StoreSql::engineOf(db);
    if (engine == Engine::File) {
        QStringList names;
        {
            QSqlQuery q(db);
            if (!store::Run(q, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"), {}, error))
                return false;
            while (q.next())
                names << q.value(0).toString();
        }
        for (const QString& sql : StoreSql::journalTriggers(engine)) {
            const QString name = sql.section(u' ', 2, 2);
            if (names.contains(name) && !run(db, QStringLiteral("DROP TRIGGER ") + name, error))
                return false;
        }
    }
    for (const QString& sql : StoreSql::journalTriggers(engine))
        if (!run(db, sql, error))
            return false;
    return true;
}

namespace {

// Writes the hashes of one stretch of the journal.
bool WriteJournalHashes(QSqlDatabase& db, const QList<std::pair<qint64, QString>>& hashes, StoreError* error)
{
    QSqlQuery q(db);
    const auto failed = [&] {
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
        return false;
    };
    if (StoreSql::engineOf(db) == Engine::Server) {
        // On a server a statement a row is a round trip a row (an hour for
        // twenty million rows): the hashes go in stretches, each as two
        // arrays, and each stretch must reach every one of its rows.
        if (!q.prepare(QStringLiteral("UPDATE rz SET \"哈希\" = v.h FROM unnest(CAST(? AS bigint[]), CAST(? AS text[]))"
                                      " AS v(id, h) WHERE rz.id = v.id")))
            return failed();
        constexpr qsizetype kStretch = 2000;
        for (qsizetype from = 0; from < hashes.size(); from += kStretch) {
            const qsizetype to = std::min(hashes.size(), from + kStretch);
            QString ids = QStringLiteral("{"), texts = QStringLiteral("{");
            for (qsizetype i = from; i < to; ++i) {
                if (i > from) {
                    ids += QLatin1Char(',');
                    texts += QLatin1Char(',');
                }
                ids += QString::number(hashes.at(i).first);
                // A hash is hexadecimal digits: nothing in it needs quoting.
                texts += hashes.at(i).second;
            }
            q.addBindValue(ids + QLatin1Char('}'));
            q.addBindValue(texts + QLatin1Char('}'));
            if (!q.exec())
                return failed();
            if (q.numRowsAffected() != to - from) {
                if (error)
                    *error = StoreError{StoreFailure::Other,
                                        QStringLiteral("rows of the journal changed while they were chained")};
                return false;
            }
        }
        return true;
    }
    if (!q.prepare(QStringLiteral("UPDATE rz SET \"哈希\" = ? WHERE id = ?")))
        return failed();
    for (const auto& [id, hash] : hashes) {
        q.addBindValue(hash);
        q.addBindValue(id);
        if (!q.exec())
            return failed();
    }
    return true;
}

} // namespace

bool ChainJournalRows(QSqlDatabase& db, StoreError* error, qsizetype stretch)
{
    // The journal is read a stretch at a time and its hashes written before
    // the next is read: a moved ledger's tens of millions of rows are never
    // held at once (the read of a stretch is done before its writes begin,
    // as a server's connection wants).
    QString previous;
    qint64 last = -1;
    QList<std::pair<qint64, QString>> hashes;
    hashes.reserve(std::max<qsizetype>(stretch, 1));
    for (;;) {
        hashes.clear();
        if (!ForEachJournalRow(
                db,
                [&](qint64 id, const std::optional<QString>&, const QList<QByteArray>& values,
                    const QList<bool>& isNull) {
                    previous = JournalRowHash(previous, values, isNull);
                    hashes.append({id, previous});
                    return true;
                },
                error, last, std::max<qsizetype>(stretch, 1)))
            return false;
        if (hashes.isEmpty())
            return true;
        last = hashes.constLast().first;
        if (!WriteJournalHashes(db, hashes, error))
            return false;
        if (hashes.size() < stretch)
            return true;
    }
}

namespace {

// Step 2: the journal written by the store. rz gains who the store says
// wrote a row, whence it came and the chain's hash; the rows there are
// hashed in append order (their user and whence stay unknown); then the
// triggers: each change of cyry, sf and gl journalled, every row of rz
// stamped and chained, rz append-only.
bool addJournalChain(QSqlDatabase& db, StoreError* error, QString* otherShape)
{
    const Engine engine = StoreSql::engineOf(db);
    // The triggers stand on the ledger's three tables: a database without
    // them is no ledger to give them.
    {
        QSqlQuery q(db);
        if (!store::Run(q, StoreSql::tablesPresent(engine), {}, error))
            return false;
        QStringList present;
        while (q.next())
            present << q.value(0).toString();
        for (const QString table : {QStringLiteral("cyry"), QStringLiteral("sf"), QStringLiteral("gl")})
            if (!present.contains(table)) {
                if (error)
                    *error = StoreError{StoreFailure::Other,
                                        QStringLiteral("不是本系统的数据库：缺少数据表 %1").arg(table)};
                return false;
            }
    }
    QStringList shape;
    if (!rzShape(db, &shape, error))
        return false;
    if (shape == expectedRzShape(engine, true)) {
        for (const Column& c : kRz.mid(kRzColumnsOfVersion1))
            if (!run(db, QStringLiteral("ALTER TABLE rz ADD COLUMN ") + StoreEngine::of(db).columnDefinition(c), error))
                return false;
    } else if (shape != expectedRzShape(engine)) {
        if (otherShape)
            *otherShape = shape.join(QStringLiteral(", "));
        return false;
    }
    // The guards are made anew below, with the rest; the rows are hashed
    // in between, inside the upgrade's transaction.
    for (const QString& drop : StoreSql::dropJournalGuards(engine))
        if (!run(db, drop, error))
            return false;
    if (!ChainJournalRows(db, error))
        return false;
    return RemakeJournalTriggers(db, error);
}

// Step 3: an index of the payments by licence and valid-until date, so that a
// licence's latest valid-until date (the arrears list, the dashboard's counts)
// is one look into the index instead of a read of all its payments. A ledger
// may hold it already where it was made by hand. A database without the
// payments table is no ledger of ours: the checks after the upgrade say so,
// the step leaves it be.
bool addLatestValidIndex(QSqlDatabase& db, StoreError* error, QString*)
{
    QSqlQuery q(db);
    if (!store::Run(q, StoreSql::tablesPresent(StoreSql::engineOf(db)), {}, error))
        return false;
    bool payments = false;
    while (q.next())
        payments = payments || q.value(0).toString() == QLatin1String("sf");
    q.finish();
    return !payments || run(db, StoreSql::latestValidIndex(), error);
}

// Step 4: the cash desk's columns of sf (the receipt number, when and by
// whom the money was taken, a void's who, when and why), the receipt
// counter, the closed days and the guard that numbers each new payment.
// Each is made where it is missing, so the step runs on a ledger with or
// without the steps before it. A payment stored before it keeps its row key
// as its receipt number (the number its receipts were printed with), and its
// time and operator from its journal row where there is one; the counter
// starts above every number any payment ever had.
bool addCashDesk(QSqlDatabase& db, StoreError* error, QString*)
{
    const Engine engine = StoreSql::engineOf(db);
    QStringList present;
    {
        QSqlQuery q(db);
        if (!store::Run(q, StoreSql::columnsOfTable(QStringLiteral("sf"), engine), {}, error))
            return false;
        while (q.next())
            present << q.value(0).toString();
        q.finish();
    }
    // A database without sf is no ledger: left for the open checks to refuse.
    if (present.isEmpty())
        return true;
    for (const Column& c : kSfDesk)
        if (!present.contains(c.name)
            && !run(db, QStringLiteral("ALTER TABLE sf ADD COLUMN ") + StoreSql::columnDefinition(c, engine), error))
            return false;
    // The rows filled in below are no change of a payment for the journal:
    // its trigger on sf stands aside until it is made anew with the columns.
    if (!run(db, engine == Engine::Server ? QStringLiteral("DROP TRIGGER IF EXISTS sf_journal ON sf")
                                          : QStringLiteral("DROP TRIGGER IF EXISTS sf_journal_update"),
             error))
        return false;
    for (const QString& sql : StoreSql::cashDeskSchema(engine))
        if (!run(db, sql, error))
            return false;
    // The journal's triggers write a payment's row with these columns too.
    return RemakeJournalTriggers(db, error);
}

QList<SchemaStep>& steps()
{
    static QList<SchemaStep> s{
        {1, QStringLiteral("操作日志 rz"), &addJournal},
        {2, QStringLiteral("操作日志的盖章与哈希链"), &addJournalChain},
        {3, QStringLiteral("按牌证号和有效日期的索引"), &addLatestValidIndex},
        {4, QStringLiteral("收据号、作废与交班结账"), &addCashDesk},
    };
    return s;
}

bool recordedVersion(QSqlDatabase& db, int* version, StoreError* error)
{
    return StoreEngine::of(db).recordedVersion(db, version, error);
}

bool recordVersion(QSqlDatabase& db, int version, StoreError* error)
{
    return StoreEngine::of(db).recordVersion(db, version, error);
}

} // namespace

const QList<SchemaStep>& SchemaSteps()
{
    return steps();
}

int LatestSchemaVersion()
{
    return steps().isEmpty() ? 0 : steps().last().version;
}

ScopedSchemaSteps::ScopedSchemaSteps(const QList<SchemaStep>& replacement)
    : m_saved(steps())
{
    steps() = replacement;
}

ScopedSchemaSteps::~ScopedSchemaSteps()
{
    steps() = m_saved;
}

SchemaVersion ReadSchemaVersion(QSqlDatabase& db)
{
    SchemaVersion v;
    int recorded = -1;
    if (!recordedVersion(db, &recorded, &v.error))
        return v;
    QString shape;
    const JournalFound journal = findJournal(db, &shape, &v.error);
    if (journal == JournalFound::Failed)
        return v;
    // A ledger from before the version was recorded: the journal tells.
    v.found = recorded >= 0 ? recorded : (journal == JournalFound::Complete ? 1 : 0);
    if (v.found > LatestSchemaVersion()) {
        v.state = SchemaVersion::Newer;
        return v;
    }
    if (journal == JournalFound::OtherShape) {
        v.state = SchemaVersion::OtherShape;
        v.otherShape = shape;
        return v;
    }
    // The guard as the version has it; a ledger that records no version may
    // lack parts of it (its upgrade makes them), but nothing there may be
    // altered or foreign.
    StoreError checkError;
    const bool recordedJournal = recorded >= 1;
    v.problem = StoreEngine::of(db).journalProblem(db, recordedJournal ? recorded : 1, recordedJournal, &checkError);
    if (checkError.failed()) {
        v.error = checkError;
        v.state = SchemaVersion::Failed;
        return v;
    }
    if (!v.problem.isEmpty())
        v.state = SchemaVersion::Altered;
    else if (v.found < LatestSchemaVersion() || journal != JournalFound::Complete)
        v.state = SchemaVersion::Older;
    else
        v.state = SchemaVersion::Current;
    return v;
}

UpgradeResult UpgradeSchema(QSqlDatabase& db, int* from, StoreError* error, QString* otherShape)
{
    SchemaVersion v = ReadSchemaVersion(db);
    if (from)
        *from = v.found;
    switch (v.state) {
    case SchemaVersion::Current:
        return UpgradeResult::AlreadyCurrent;
    case SchemaVersion::Newer:
        return UpgradeResult::Newer;
    case SchemaVersion::OtherShape:
        if (otherShape)
            *otherShape = v.otherShape;
        return UpgradeResult::OtherShape;
    case SchemaVersion::Failed:
        if (error)
            *error = v.error;
        return UpgradeResult::Failed;
    case SchemaVersion::Altered:
        if (error)
            *error = StoreError{StoreFailure::Other, v.problem};
        return UpgradeResult::Altered;
    case SchemaVersion::Older:
        break;
    }
    // Another desk or tool may be upgrading at the same time: look again
    // under the write lock, then run what is still to be run.
    StoreEngine::of(db).prepareConnection(db);
    StoreTransaction t(db);
    if (!t.begin(error))
        return UpgradeResult::Failed;
    if (const QString lock = StoreSql::lockJournalSchema(StoreSql::engineOf(db)); !lock.isEmpty() && !run(db, lock, error))
        return UpgradeResult::Failed;
    v = ReadSchemaVersion(db);
    if (from)
        *from = v.found;
    if (v.state == SchemaVersion::Failed) {
        if (error)
            *error = v.error;
        return UpgradeResult::Failed;
    }
    if (v.state == SchemaVersion::Current)
        return UpgradeResult::AlreadyCurrent;
    if (v.state == SchemaVersion::Newer)
        return UpgradeResult::Newer;
    if (v.state == SchemaVersion::Altered) {
        if (error)
            *error = StoreError{StoreFailure::Other, v.problem};
        return UpgradeResult::Altered;
    }
    if (v.state == SchemaVersion::OtherShape) {
        if (otherShape)
            *otherShape = v.otherShape;
        return UpgradeResult::OtherShape;
    }
    // The steps after the ledger's version; on a ledger that records no
    // version but has a journal, the journal's step again, which makes only
    // what is missing of it. A recorded version is never repaired: what it
    // lacks was taken away (ReadSchemaVersion refuses it).
    int recorded = -1;
    if (!recordedVersion(db, &recorded, error))
        return UpgradeResult::Failed;
    for (const SchemaStep& step : steps()) {
        const bool repair = step.version == 1 && v.found >= 1 && recorded < 0;
        if (step.version <= v.found && !repair)
            continue;
        QString shape;
        if (!step.apply(db, error, &shape)) {
            if (!shape.isEmpty()) {
                if (otherShape)
                    *otherShape = shape;
                return UpgradeResult::OtherShape;
            }
            return UpgradeResult::Failed;
        }
    }
    if (!recordVersion(db, LatestSchemaVersion(), error))
        return UpgradeResult::Failed;
    return t.commit(error) ? UpgradeResult::Done : UpgradeResult::Failed;
}

JournalState EnsureJournal(QSqlDatabase& db, QString* shape, StoreError* error)
{
    switch (UpgradeSchema(db, nullptr, error, shape)) {
    case UpgradeResult::Done:
    case UpgradeResult::AlreadyCurrent:
    case UpgradeResult::Newer:
        return JournalState::Ready;
    case UpgradeResult::OtherShape:
        return JournalState::OtherShape;
    case UpgradeResult::Failed:
    case UpgradeResult::Altered:
        break;
    }
    return JournalState::Failed;
}

bool CreateSchema(QSqlDatabase& db, QString* error)
{
    StoreEngine::of(db).prepareConnection(db);
    const QStringList statements = StoreSql::schema(StoreSql::engineOf(db));
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    for (const QString& s : statements) {
        if (!q.exec(s)) {
            if (error)
                *error = q.lastError().text();
            q.finish();
            db.rollback();
            return false;
        }
    }
    q.finish();
    StoreError recorded;
    if (!recordVersion(db, LatestSchemaVersion(), &recorded)) {
        if (error)
            *error = recorded.detail;
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}
