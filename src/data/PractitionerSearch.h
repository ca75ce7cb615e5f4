#pragma once
// The practitioners whose licence, name or telephone hold a typed text, for
// the search as the operator types: those where one of the three begins with
// the text first, then those that hold it elsewhere, each group in the order
// the practitioners were registered. Latin letters match without regard to
// their case (京a1 finds 京A1); every other character as it is. At most a
// given number of rows, so that a short text on a large ledger still answers
// at once.
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include "StoreFailure.h"

struct PractitionerMatch {
    QString licence;
    QString name;
    QString phone;
    bool prefix = false;   // one of the three begins with the text
};

struct PractitionerMatches {
    QList<PractitionerMatch> rows;
    bool more = false;   // more practitioners match than the rows hold
};

// The matches of text (its blanks around it dropped; an empty text matches
// nothing) on db, at most limit of them. False with the reason in *error when
// the store fails; the statement never waits for another program's lock
// (typing must not stop), so a busy ledger fails at once.
bool FindPractitioners(const QSqlDatabase& db, const QString& text, int limit, PractitionerMatches* out,
                       StoreError* error = nullptr);
