/*
 * Rebuilds the hash chain of rz from the row values and compares it with the stored hashes. One
 * column list drives both the SELECT and the hash, so a value's place in the query is its place in
 * the hashed text. ForEachJournalRow streams rows in id order to a visitor; CheckJournalChain
 * passes one that carries the hash from row to row and stops at the first mismatch.
 * LastJournalHash only reads a stored hash and verifies nothing.
 */
#include "JournalChain.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>

#include "Columns.h"
#include "Statement.h"

const QStringList& JournalChainColumns()
{
    // The order is part of the hash: moving, adding or dropping a column here makes rows already
    // stored fail the check.
    static const QStringList columns{Columns::kTime,   Columns::kOperator, Columns::kComputer, Columns::kAction,
                                     Columns::kTable,  Columns::kRowKey,   Columns::kBefore,   Columns::kAfter,
                                     Columns::kDbUser, Columns::kSource};
    return columns;
}

QString JournalRowHash(const QString& previous, const QList<QByteArray>& values, const QList<bool>& isNull)
{
    // With an empty previous and the values "A1" and null the hashed text is "|2:A1-". The lengths
    // keep neighbours apart: "ab","c" gives "2:ab1:c", while "a","bc" gives "1:a2:bc".
    QByteArray text = previous.toUtf8();
    text += '|';
    for (qsizetype i = 0; i < values.size(); ++i) {
        // An empty value becomes "0:", so it hashes differently from null. A flag missing from a
        // shorter isNull counts as not null.
        if (i < isNull.size() && isNull.at(i)) {
            text += '-';
            continue;
        }
        text += QByteArray::number(values.at(i).size());
        text += ':';
        text += values.at(i);
    }
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QString JournalCheck::text() const
{
    switch (state) {
    case Follows:
        if (rows == 0)
            return QStringLiteral("操作日志是空的，没有要校验的行。");
        return QStringLiteral("操作日志校验通过：共 %1 行，每一行都接续前一行。\n最后一行的哈希：%2").arg(rows).arg(lastHash);
    case Broken:
        return QStringLiteral("操作日志校验未通过：第 %1 号记录（id %1）与前一行不接续，"
                              "这一行或它前面的行被改动、删除或插入过。\n已校验的行数：%2")
            .arg(firstBad)
            .arg(rows);
    case Failed:
        break;
    }
    return QStringLiteral("无法读取操作日志：") + error.detail;
}

namespace {

QString chainSelect(const QString& where, const QString& limit)
{
    // The id and the hash take places 0 and 1, so the covered values start at place 2.
    QStringList columns{QStringLiteral("id"), store::Quoted(Columns::kHash)};
    for (const QString& c : JournalChainColumns())
        columns << QStringLiteral("CAST(%1 AS TEXT)").arg(store::Quoted(c));
    return QStringLiteral("SELECT %1 FROM rz%2 ORDER BY id%3").arg(columns.join(QStringLiteral(", ")), where, limit);
}

} // namespace

bool ForEachJournalRow(QSqlDatabase db, const JournalRowVisit& visit, StoreError* error, qint64 after,
                       qsizetype limit)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The bounds are numbers of ours, written into the statement's text.
    const QString where = after >= 0 ? QStringLiteral(" WHERE id > %1").arg(after) : QString();
    const QString stretch = limit > 0 ? QStringLiteral(" LIMIT %1").arg(limit) : QString();
    if (!q.exec(chainSelect(where, stretch))) {
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
        return false;
    }
    const int n = int(JournalChainColumns().size());
    QList<QByteArray> values(n);
    QList<bool> isNull(n);
    while (q.next()) {
        for (int i = 0; i < n; ++i) {
            isNull[i] = q.isNull(i + 2);
            values[i] = isNull[i] ? QByteArray() : q.value(i + 2).toString().toUtf8();
        }
        if (!visit(q.value(0).toLongLong(), q.isNull(1) ? std::optional<QString>() : q.value(1).toString(), values,
                   isNull)) {
            // A visitor that stops early is no failure, so the result is still true.
            q.finish();
            return true;
        }
    }
    // next() returns false at the end and on an error alike; only lastError tells them apart.
    if (q.lastError().isValid()) {
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
        return false;
    }
    return true;
}

JournalCheck CheckJournalChain(QSqlDatabase db)
{
    JournalCheck check;
    QString previous;
    bool broken = false;
    const bool read = ForEachJournalRow(
        db,
        [&](qint64 id, const std::optional<QString>& stored, const QList<QByteArray>& values,
            const QList<bool>& isNull) {
            // A row without a stored hash counts as broken. It is not added to rows, which then
            // holds the number of good rows before it.
            if (!stored || JournalRowHash(previous, values, isNull) != *stored) {
                broken = true;
                check.firstBad = id;
                return false;
            }
            previous = *stored;
            ++check.rows;
            return true;
        },
        &check.error);
    // state is still Failed here, its initial value, so the caller gets the error with it.
    if (!read)
        return check;
    check.state = broken ? JournalCheck::Broken : JournalCheck::Follows;
    if (!broken)
        check.lastHash = previous;
    return check;
}

bool LastJournalHash(QSqlDatabase db, QString* hash, StoreError* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    hash->clear();
    if (!q.exec(QStringLiteral("SELECT %1 FROM rz ORDER BY id DESC LIMIT 1").arg(store::Quoted(Columns::kHash)))) {
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
        return false;
    }
    if (q.next())
        *hash = q.value(0).toString();
    q.finish();
    return true;
}
