#pragma once
// The journal's hash chain. Each row of rz carries in 哈希 the SHA-256 (hex)
// of the hash of the row before it (in append order, id) and of its own
// values; the first row's "before" is empty. A row changed, removed or slipped
// in afterwards breaks the chain at that row or the next one, so walking it
// from the start names the first row that does not follow. The last hash,
// written on paper (the day's settlement), shows a later rewrite of the
// whole tail too.
//
// The values are those of JournalChainColumns() in that order, each as text:
// no value as "-", a value as its length in UTF-8 bytes, ":" and its UTF-8
// bytes. Both engines compute the same (the server's trigger, the file's
// function) and this walk checks it.
#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include "StoreFailure.h"

// The columns of rz the hash covers, in their order.
const QStringList& JournalChainColumns();

// The hash of a row whose values (as text, null for none) follow a row of
// hash previous.
QString JournalRowHash(const QString& previous, const QList<QByteArray>& values, const QList<bool>& isNull);

struct JournalCheck {
    enum State {
        Follows,   // every row follows the one before it
        Broken,    // firstBad does not follow
        Failed,    // the journal could not be read (error says why)
    } state = Failed;
    qint64 rows = 0;        // rows walked
    QString lastHash;       // the last row's hash (empty for an empty journal)
    qint64 firstBad = -1;   // the id of the first row that does not follow
    StoreError error;

    // The answer in the operator's words, the same for the set-up tool and
    // the journal page.
    QString text() const;
};

// Reads the journal on db in append order: each row's id, its stored hash
// (none when empty) and the values the hash covers, as JournalRowHash takes
// them. visit returns false to stop. False when it cannot be read. With
// after (not negative) only the rows above that id; with limit (above 0) no
// more than that many.
using JournalRowVisit = std::function<bool(qint64 id, const std::optional<QString>& stored,
                                           const QList<QByteArray>& values, const QList<bool>& isNull)>;
bool ForEachJournalRow(QSqlDatabase db, const JournalRowVisit& visit, StoreError* error, qint64 after = -1,
                       qsizetype limit = 0);

// Walks the journal on db from its first row.
JournalCheck CheckJournalChain(QSqlDatabase db);

// The hash of the journal's last row (empty for an empty journal); false
// when it cannot be read.
bool LastJournalHash(QSqlDatabase db, QString* hash, StoreError* error);
