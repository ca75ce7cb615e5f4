// Qt's own texts and the dates of the reports are Chinese whatever the desk's
// locale (the tests run with the C locale).
#include <QDate>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QtTest>

#include "Translations.h"

class TranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void chineseWhateverTheLocale()
    {
        QVERIFY(QLocale::system().language() != QLocale::Chinese);
        InstallQtChinese();
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        QCOMPARE(QLocale().toString(QDate(2006, 11, 10), QLocale::LongFormat),
                 QStringLiteral("2006年11月10日星期五"));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    }
};

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
