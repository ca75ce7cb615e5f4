#pragma once
// The store's statement helpers, shared by the record views, the query
// passes, the journal, the engines' SQL and the server ledger's tools: a
// column's quoted name, the values bound to a statement, and a statement run
// with its failure classified. Internal to the store: no window includes it.
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "StoreFailure.h"

namespace store {

// A table's or column's name as SQL writes it: "合计".
QString Quoted(const QString& name);

// A value as it is bound: an empty text stays an empty text, never "no value".
QVariant TextBind(const QVariant& value);

// Binds each value in order (positional "?" placeholders), as TextBind does.
void BindAll(QSqlQuery& q, const QVariantList& binds);

// Prepares, binds and runs sql; on failure the classified reason goes to
// *error. A statement without values runs as it is (the server prepares no
// CREATE TABLE).
bool Run(QSqlQuery& q, const QString& sql, const QVariantList& binds = {}, StoreError* error = nullptr);

} // namespace store
