#pragma once
// The column names of the ledger's four tables, as the store holds them: the
// practitioners (cyry), the payments (sf), the operators (gl) and the journal
// (rz). Windows, reports, queries and tools name a column through these, never
// by a literal of their own. The same name in two tables is one constant
// (牌证号 and 姓名 are columns of cyry and of sf).
#include <QString>

namespace Columns {

// cyry and sf
inline const QString kLicence = QStringLiteral("牌证号");
inline const QString kName = QStringLiteral("姓名");

// cyry
inline const QString kRegistered = QStringLiteral("登记日期");
inline const QString kSex = QStringLiteral("性别");
inline const QString kBorn = QStringLiteral("出生年月");
inline const QString kPhone = QStringLiteral("联系电话");
inline const QString kDomicile = QStringLiteral("户籍地");
inline const QString kCommunity = QStringLiteral("社区");
inline const QString kIdNumber = QStringLiteral("身份证号");
inline const QString kAddress = QStringLiteral("家庭住址");
inline const QString kRemark = QStringLiteral("备注");
inline const QString kPhoto = QStringLiteral("照片");

// sf
inline const QString kPaid = QStringLiteral("交纳日期");
inline const QString kValidUntil = QStringLiteral("有效日期");
inline const QString kRent = QStringLiteral("租金");
inline const QString kFine = QStringLiteral("罚金");
inline const QString kTotal = QStringLiteral("合计");
inline const QString kMark = QStringLiteral("标记");
inline const QString kDepreciation = QStringLiteral("折旧");
inline const QString kManagement = QStringLiteral("管理");

// sf: what the cash desk keeps of each payment beside its named columns
// (not shown in the grids, which show the named columns): the receipt
// number, when the money was taken and by whom, and a void's who, when and
// why. A payment with a void time is void: it counts nowhere.
inline const QString kReceiptNo = QStringLiteral("收据号");
inline const QString kTakenAt = QStringLiteral("收款时间");
inline const QString kTakenBy = QStringLiteral("收款员");
inline const QString kVoidBy = QStringLiteral("作废人");
inline const QString kVoidAt = QStringLiteral("作废时间");
inline const QString kVoidWhy = QStringLiteral("作废原因");

// sjh, the receipt counter (one row)
inline const QString kNextReceipt = QStringLiteral("下一号");

// jz, the days closed at the cash desk (and 操作员 as in rz)
inline const QString kClosedDay = QStringLiteral("日期");
inline const QString kClosedBy = QStringLiteral("结账人");
inline const QString kClosedAt = QStringLiteral("结账时间");

// gl
inline const QString kOperatorCode = QStringLiteral("管理代码");
inline const QString kOperatorPassword = QStringLiteral("管理密码");
inline const QString kOperatorRights = QStringLiteral("管理权限");

// rz
inline const QString kTime = QStringLiteral("时间");
inline const QString kOperator = QStringLiteral("操作员");
inline const QString kComputer = QStringLiteral("计算机");
inline const QString kAction = QStringLiteral("操作");
inline const QString kTable = QStringLiteral("数据表");
inline const QString kRowKey = QStringLiteral("记录号");
inline const QString kBefore = QStringLiteral("修改前");
inline const QString kAfter = QStringLiteral("修改后");
// Who wrote the row as the store knows him (the server's session user, the
// file's system user), whether it came from the program ("程序") or from
// outside it ("程序外"), and the chain's hash over the row and the one before.
inline const QString kDbUser = QStringLiteral("数据库用户");
inline const QString kSource = QStringLiteral("来源");
inline const QString kHash = QStringLiteral("哈希");

// The licence (牌证号) that marks a payment row of sf about to be deleted: no
// practitioner is registered or paid under it, and pages and reports leave such
// rows out.
inline const QString kDeletedLicence = QStringLiteral("0");

} // namespace Columns
