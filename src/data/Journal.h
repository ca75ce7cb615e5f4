#pragma once
// The journal (table rz): who took, changed or deleted what, where and when.
//
// Every change to cyry, sf or gl leaves exactly one journal row, written by
// the store's own triggers in the same statement (schema version 2 on): a
// change a window makes (RecordView::update and deleteCurrent with an action)
// is named first (BeginChange: the operator logged in, this computer's name
// and the action), and the trigger adds the time, the row's table and stored
// key and its values before and after; a change nobody named (plain SQL) is
// journalled as made outside the program. The store stamps every row with
// the database user and whence it came, and chains it to the row before
// (JournalChain.h); on a server the time is the server's clock. Logins, backups and printed
// receipts are journalled as rows of their own. A journal row that cannot be
// written fails the change with it. No window or tool updates or deletes a
// journal row, and the engine refuses it (Schema.h).
//
// Values are written as a JSON object in the table's column order
// ({"牌证号":"A1","租金":270,"交纳日期":"2006-11-10"}, no value as null). A
// password is never written, nor its stored form: 管理密码 reads "已设置"
// (a row that has one), "已更改" or "未更改" (after a change).
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <utility>

#include "QueryControl.h"
#include "StoreFailure.h"

enum class JournalAction {
    PaymentRecorded,          // 交费
    PaymentDeleted,           // 删除交费记录
    PractitionerRegistered,   // 登记从业人员
    PractitionerAmended,      // 修改从业人员
    PractitionerRemoved,      // 删除从业人员
    OperatorAdded,            // 添加操作员
    PasswordChanged,          // 修改密码
    PasswordRehashed,         // 密码重新加密: a matching password stored anew in today's form
    OperatorRemoved,          // 删除操作员
    AdminReset,               // 重设管理员 (tavrisk-setup --reset-admin)
    LoggedIn,                 // 登录
    LoginUnknownCode,         // 登录失败：无此操作员
    LoginWrongPassword,       // 登录失败：密码错误
    OldPasswordWrong,         // 旧密码错误: an operator page's check of an operator's password failed
    LoginLocked,              // 登录被拒：已锁定 (too many failures; the password was not checked)
    BackupMade,               // 数据备份
    ReceiptPrinted,           // 打印收据
    // A change of cyry, sf or gl that the program did not name (plain SQL on
    // the ledger, another tool): the store's trigger journals it as such.
    OutsideAdded,             // 程序外添加
    OutsideChanged,           // 程序外修改
    OutsideRemoved,           // 程序外删除
    PaymentVoided,            // 作废交费记录
    SettlementPrinted,        // 打印交班结算
    DayClosed,                // 交班结账
};

// The action as the journal stores and shows it.
QString JournalActionText(JournalAction action);
// Every action, in the order a list of them shows them.
QList<JournalAction> JournalActions();

struct JournalEntry {
    JournalAction action = JournalAction::LoggedIn;
    QString table;        // the table of the row concerned; empty for none
    qint64 key = -1;      // its stored key (id); -1 for none
    QString before;       // the row's values before; empty for none
    QString after;        // after; empty for none
};

namespace Journal {

// The operator logged in: set once by the login, read by every journal row
// written afterwards. Empty before a login.
void SetOperator(const QString& code);
QString Operator();
// This computer's name, read once.
QString Desk();

// A row's named columns (the record's values as the store holds them).
QString RowText(const QString& table, const QSqlRecord& row);
// The row after a change: as RowText, with 管理密码 "已更改" or "未更改".
QString ChangedRowText(const QString& table, const QSqlRecord& before, const QSqlRecord& after);
// Values that are no row of a table ({"文件":"/backups/clgl2006-11-5.mdb"}).
QString ValuesText(const QList<std::pair<QString, QVariant>>& values);

// The journal as a person reads it (the journal page); the stored JSON stays
// as it is everywhere else (a cell's tooltip, the grid's copy and export).
//
// The name of a table in Chinese: sf 交费记录, cyry 从业人员, gl 操作员,
// rz 操作日志; any other text as it is.
QString TableText(const QString& table);
// Stored values ({"牌证号":"A1","租金":270}) as "字段：值" pairs in the
// table's column order, "；" between them; dates as display texts, a column
// without a value left out, a password as the journal words it. A text that
// is no JSON object is given back as it is.
QString ReadableValues(const QString& table, const QString& values);
// The values after a change against those before: each column that changed
// as "字段：旧 → 新" ("（空）" for no value), the password as "管理密码：已更改"
// when it changed; "（无改动）" when nothing did. With nothing before (an
// insert) the values after as ReadableValues; with nothing after, nothing.
QString ReadableChange(const QString& table, const QString& before, const QString& after);

// Appends the entry on db, inside the caller's transaction when there is one;
// the operator, the computer and the time are filled in here. A failure is
// named as one of the journal's ("操作日志无法写入：..."), never as a fault
// of the change's own values.
bool Append(QSqlDatabase db, const JournalEntry& entry, StoreError* error);
// Names the program's change about to be made on db, inside the caller's
// transaction, for the journal row the store writes of it; EndChange after
// the statement. Whether the failure of the change's statement was its
// journal row's: the detail is then worded as the journal's.
bool BeginChange(QSqlDatabase db, JournalAction action, StoreError* error);
void EndChange(QSqlDatabase db);
void NameJournalFailure(QSqlDatabase db, StoreError* error);
// The same on the program's database.
bool Record(const JournalEntry& entry, StoreError* error);

// Today by the clock that writes the journal's time (the server's on a
// server), on the program's database: the day the journal page opens on.
QDate StoreToday();

// The journal rows of a span of days (from the first moment of from to the
// last second of to), of one operator code and one action text, or of all
// when that is empty; newest first, every column.
Select RowsOf(const QDate& from, const QDate& to, const QString& code, const QString& action);

// The operator of the first row of the action for a row of a table (the
// operator who recorded a payment); empty when there is none or it cannot be
// read (error says which).
QString OperatorOf(JournalAction action, const QString& table, qint64 key, StoreError* error = nullptr);
// Whether the journal holds a row of the action for a row of a table (a
// receipt printed before); false when it cannot be read (error says so).
bool Has(JournalAction action, const QString& table, qint64 key, StoreError* error = nullptr);

} // namespace Journal
