#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>

QFont SongTi(double pointSize, bool bold)
{
    QFont f(QStringLiteral("宋体"));
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

void InstallFontSubstitutions()
{
    // A Song face where one is installed, else the CJK sans faces.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei")});
}
