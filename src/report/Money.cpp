#include "Money.h"

#include <cmath>

namespace report {
namespace {

const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString kPlaces = QStringLiteral(" 拾佰仟");   // within a group of four; units have none

// The yuan of a capital amount, yuan > 0.
QString CapitalYuan(qint64 yuan)
{
    const QString digits = QString::number(yuan);
    const int n = int(digits.size());
    QString out;
    bool zeros = false;   // a run of zeros waiting for the next written digit
    for (int i = 0; i < n; ++i) {
        const int place = n - 1 - i;
        const int d = digits.at(i).unicode() - u'0';
        if (d == 0) {
            zeros = true;
        } else {
            if (zeros)
                out += kDigits.at(0);
            zeros = false;
            out += kDigits.at(d);
            if (place % 4 != 0)
                out += kPlaces.at(place % 4);
        }
        if (place > 0 && place % 4 == 0) {
            qint64 group = yuan;
            for (int k = 0; k < place; ++k)
                group /= 10;
            if (group % 10000 != 0) {
                out += place == 4 ? QStringLiteral("万") : QStringLiteral("亿");
                // The group's own trailing zeros are said by its unit; but a
                // zero in the 亿 place itself still wants its 零 before the
                // next digit written (壹拾亿零壹仟万). Only the 万 place (and
                // the 元 place) may leave it out.
                if (place == 4 || d != 0)
                    zeros = false;
            }
        }
    }
    return out;
}

} // namespace

Cents CentsOf(double stored)
{
    Cents c;
    if (std::isnan(stored)) {
        c.problem = CentsProblem::NoValue;
        return c;
    }
    const double magnitude = std::fabs(stored);
    if (!(magnitude < 1e12)) {
        c.problem = CentsProblem::TooLarge;
        return c;
    }
    // The decimal the program shows: 15 significant digits, no exponent below
    // 1e15 unless the value is tiny (and then it is no whole number of cents).
    const QString text = QString::number(magnitude, 'g', 15);
    if (text.contains(u'e')) {
        c.problem = CentsProblem::FractionOfCent;
        return c;
    }
    const qsizetype dot = text.indexOf(u'.');
    const QString whole = dot < 0 ? text : text.left(dot);
    QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    if (fraction.size() > 2) {
        c.problem = CentsProblem::FractionOfCent;
        return c;
    }
    while (fraction.size() < 2)
        fraction += u'0';
    const qint64 cents = whole.toLongLong() * 100 + fraction.toLongLong();
    if (cents > kMaxCapitalCents) {
        c.problem = CentsProblem::TooLarge;
        return c;
    }
    c.value = stored < 0 ? -cents : cents;
    return c;
}

Cents CentsOf(const QVariant& stored)
{
    if (stored.isNull() || !stored.isValid())
        return {0, CentsProblem::NoValue};
    bool ok = false;
    const double v = stored.typeId() == QMetaType::QString ? stored.toString().trimmed().toDouble(&ok)
                                                            : stored.toDouble(&ok);
    if (!ok)
        return {0, CentsProblem::NoValue};
    return CentsOf(v);
}

QString CapitalAmount(qint64 cents)
{
    if (cents < 0 || cents > kMaxCapitalCents)
        return {};
    const qint64 yuan = cents / 100;
    const int jiao = int(cents / 10 % 10);
    const int fen = int(cents % 10);
    QString out;
    if (yuan > 0)
        out += CapitalYuan(yuan) + QStringLiteral("元");
    if (jiao == 0 && fen == 0)
        return (yuan > 0 ? out : QStringLiteral("零元")) + QStringLiteral("整");
    if (jiao > 0)
        out += kDigits.at(jiao) + QStringLiteral("角");
    else if (yuan > 0)
        out += kDigits.at(0);
    if (fen > 0)
        out += kDigits.at(fen) + QStringLiteral("分");
    else
        out += QStringLiteral("整");
    return out;
}

QString YuanFigure(qint64 cents)
{
    const qint64 magnitude = cents < 0 ? -cents : cents;
    const QString figure = QStringLiteral("￥%1.%2").arg(magnitude / 100).arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return cents < 0 ? u'-' + figure : figure;
}

} // namespace report
