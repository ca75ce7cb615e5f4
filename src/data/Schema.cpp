#include "Schema.h"

#include <QSqlError>
#include <QSqlQuery>

#include "Columns.h"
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
};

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

QStringList expectedRzShape(Engine engine)
{
    QStringList shape{QStringLiteral("id ") + StoreSql::idTypeName(engine)};
    for (const Column& c : kRz)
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
        if (found != expectedRzShape(engine)) {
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

// Step 3: the cash desk's columns of sf (the receipt number, when and by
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
    for (const QString& sql : StoreSql::cashDeskSchema(engine))
        if (!run(db, sql, error))
            return false;
    return true;
}

QList<SchemaStep>& steps()
{
    static QList<SchemaStep> s{
        {1, QStringLiteral("操作日志 rz"), &addJournal},
        {3, QStringLiteral("收据号、作废与交班结账"), &addCashDesk},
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
    if (v.found > LatestSchemaVersion())
        v.state = SchemaVersion::Newer;
    else if (journal == JournalFound::OtherShape) {
        v.state = SchemaVersion::OtherShape;
        v.otherShape = shape;
    } else if (v.found < LatestSchemaVersion() || journal != JournalFound::Complete)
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
    case SchemaVersion::Older:
        break;
    }
    // Another desk or tool may be upgrading at the same time: look again
    // under the write lock, then run what is still to be run.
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
    if (v.state == SchemaVersion::OtherShape) {
        if (otherShape)
            *otherShape = v.otherShape;
        return UpgradeResult::OtherShape;
    }
    // The steps after the ledger's version; the journal's step again where
    // part of it is missing (a guard dropped), which makes only what is missing.
    for (const SchemaStep& step : steps()) {
        const bool repair = step.version == 1 && v.found >= 1;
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
        break;
    }
    return JournalState::Failed;
}

bool CreateSchema(QSqlDatabase& db, QString* error)
{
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
