#pragma once
// Amounts of money as a receipt writes them: a stored amount turned into an
// exact number of cents, the figure with two decimals, and the amount in
// capital numerals (大写金额) by the rules banks and tax offices use.
#include <QString>
#include <QVariant>

namespace report {

// The largest amount capital numerals are written for here:
// 玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分.
constexpr qint64 kMaxCapitalCents = 99999999999999;

enum class CentsProblem {
    None,
    NoValue,          // null, or not a number
    FractionOfCent,   // more than two decimals
    TooLarge,         // beyond kMaxCapitalCents either way
};

struct Cents {
    qint64 value = 0;   // signed
    CentsProblem problem = CentsProblem::None;
    bool ok() const { return problem == CentsProblem::None; }
};

// A stored amount (a REAL) in cents. The amount is taken as the decimal the
// program shows for it everywhere (at most 15 significant digits, the grids'
// and reports' form), so 90.1 stored as the nearest double is 9010 cents and
// a sum like 0.1 + 0.2 is 30 cents; a decimal with more than two places
// (90.333, 33.3333333333333) is refused, never rounded. A text is read as a
// decimal number in full; anything else, and no value, is NoValue.
Cents CentsOf(double stored);
Cents CentsOf(const QVariant& stored);

// The amount in capital numerals, for 0 <= cents <= kMaxCapitalCents (an
// empty text otherwise). Without "人民币": the receipt puts it in front.
// - Digits 零壹贰叁肆伍陆柒捌玖, places 拾佰仟 in each group of four,
//   groups 万 and 亿; 元 角 分.
// - A ten is written in full, also at the head: 10 壹拾元整, 100000 壹拾万元整.
// - One 零 for a run of zeros between two written digits: 1080 壹仟零捌拾元整,
//   10005 壹万零伍元整, 100100 壹拾万零壹佰元整, 100001000 壹亿零壹仟元整.
//   Zeros at the end of the 万 group are marked by its 万 alone, so they
//   give no 零: 1001000 壹佰万壹仟元整, 1000000 壹佰万元整. A zero in the
//   亿 place is said before a 千万 digit: 1010000000 壹拾亿零壹仟万元整
//   (only the 万 and 元 places may keep a zero silent).
// - No 零 between 元 and 角 (100.5 壹佰元伍角整); 零 after 元 when there
//   are no 角 but 分 (100.05 壹佰元零伍分). Below one yuan neither 零 nor 元
//   is written (0.05 伍分, 0.5 伍角整); nothing at all is 零元整.
// - "整" closes every amount without 分: after 元 (270 贰佰柒拾元整) and
//   after 角 (20.1 贰拾元壹角整), so that nothing can be added behind it.
QString CapitalAmount(qint64 cents);

// The figure: "￥270.00", "￥1080.50", a negative one "-￥10.00".
QString YuanFigure(qint64 cents);

} // namespace report
