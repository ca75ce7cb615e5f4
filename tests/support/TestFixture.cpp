#include "TestFixture.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include "Clock.h"
#include "ConnString.h"
#include "Database.h"
#include "Fonts.h"
#include "Journal.h"
#include "Navigation.h"
#include "Password.h"
#include "ProgramDir.h"
#include "SharedValues.h"
#include "StoreWait.h"

TestFixture::TestFixture(const QDate& today)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    InstallFontSubstitutions();
    SetProgramDirForTests(m_dir.path());
    SetTodayForTests(today);
    QDir(m_dir.path()).mkdir(QStringLiteral("pic"));
    QString error;
    if (!Database::createNew(dbPath(), &error))
        qFatal("fixture: %s", qPrintable(error));
    if (!Database::openShared(&error))
        qFatal("fixture: %s", qPrintable(error));
    UserRole.clear();
    CurrentPlate.clear();
    Journal::SetOperator(QString());
    StoreWait::idle();
}

TestFixture::~TestFixture()
{
    Navigation::instance().reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_mdi.reset();
    Database::closeShared();
    StoreWait::idle();
    SetProgramDirForTests(QString());
    SetTodayForTests(QDate());
    Journal::SetOperator(QString());
}

QString TestFixture::dir() const { return m_dir.path(); }
QString TestFixture::dbPath() const { return DatabasePath(); }
QString TestFixture::picDir() const { return PhotoDirPath(); }
void TestFixture::setToday(const QDate& date) { SetTodayForTests(date); }

qint64 TestFixture::insert(const QString& table, const QVariantMap& values)
{
    QStringList names, marks;
    QVariantList binds;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        names << QLatin1Char('"') + it.key() + QLatin1Char('"');
        marks << QStringLiteral("?");
        const QVariant& v = it.value();
        binds << (v.metaType().id() == QMetaType::QDate ? QVariant(v.toDate().toString(Qt::ISODate)) : v);
    }
    QSqlQuery q(Database::shared());
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(','), marks.join(',')));
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec())
        qFatal("fixture insert into %s: %s", qPrintable(table), qPrintable(q.lastError().text()));
    return q.lastInsertId().toLongLong();
}

qint64 TestFixture::addPractitioner(const QString& licence, const QString& name, const QVariantMap& extra)
{
    QVariantMap v = extra;
    v.insert(QStringLiteral("牌证号"), licence);
    v.insert(QStringLiteral("姓名"), name);
    return insert(QStringLiteral("cyry"), v);
}

qint64 TestFixture::addPayment(const QString& licence, const QDate& paid, const QDate& validUntil, double rent,
                               double fine, const QString& kind, const QString& name)
{
    QVariantMap v;
    v.insert(QStringLiteral("牌证号"), licence);
    v.insert(QStringLiteral("姓名"), name);
    if (paid.isValid())
        v.insert(QStringLiteral("交纳日期"), paid);
    if (validUntil.isValid())
        v.insert(QStringLiteral("有效日期"), validUntil);
    v.insert(QStringLiteral("租金"), rent);
    v.insert(QStringLiteral("罚金"), fine);
    v.insert(QStringLiteral("合计"), rent + fine);
    v.insert(QStringLiteral("标记"), kind);
    v.insert(QStringLiteral("折旧"), rent / 3 * 2);
    v.insert(QStringLiteral("管理"), rent / 3);
    return insert(QStringLiteral("sf"), v);
}

qint64 TestFixture::addOperator(const QString& code, const QString& password, const QVariant& role, bool plain)
{
    QVariantMap v;
    v.insert(QStringLiteral("管理代码"), code);
    v.insert(QStringLiteral("管理密码"), plain ? password : HashPassword(password, 1000));
    v.insert(QStringLiteral("管理权限"), role);
    return insert(QStringLiteral("gl"), v);
}

QList<QVariantMap> TestFixture::rows(const QString& table) const
{
    QList<QVariantMap> out;
    QSqlQuery q(Database::shared());
    if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table)))
        qFatal("fixture rows: %s", qPrintable(q.lastError().text()));
    while (q.next()) {
        QVariantMap m;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            m.insert(r.fieldName(i), r.value(i));
        out << m;
    }
    return out;
}

QVariantMap TestFixture::row(const QString& table, qint64 id) const
{
    for (const QVariantMap& m : rows(table))
        if (m.value(QStringLiteral("id")).toLongLong() == id)
            return m;
    return {};
}

int TestFixture::count(const QString& table) const
{
    QSqlQuery q(Database::shared());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    return q.next() ? q.value(0).toInt() : -1;
}

bool TestFixture::exec(const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(Database::shared());
    q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    return q.exec();
}

void TestFixture::failJournalWrites()
{
    if (!exec(QStringLiteral("CREATE TEMP TRIGGER tavrisk_test_journal_fails BEFORE INSERT ON main.rz "
                             "BEGIN SELECT RAISE(ABORT, 'the journal refuses this row'); END")))
        qFatal("fixture: the journal cannot be made to fail");
}

void TestFixture::fillDisk()
{
    QSqlQuery q(Database::shared());
    if (!q.exec(QStringLiteral("PRAGMA page_count")) || !q.next())
        qFatal("fixture: %s", qPrintable(q.lastError().text()));
    const int pages = q.value(0).toInt();
    q.finish();
    q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    q.finish();
    // The smallest row there is: a larger one fits nowhere once it fails.
    for (int i = 0; i < 100000; ++i)
        if (!q.exec(QStringLiteral("INSERT INTO sf (\"牌证号\") VALUES ('')")))
            break;
    if (q.lastError().nativeErrorCode().toInt() % 256 != 13)   // SQLITE_FULL
        qFatal("fixture: the disk did not fill: %s", qPrintable(q.lastError().text()));
}

void TestFixture::diskFreed()
{
    QSqlQuery(Database::shared()).exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
}

QString TestFixture::writePhoto(const QString& fileName, const QColor& colour, const QString& folder)
{
    QImage img(16, 20, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = QDir(folder.isEmpty() ? picDir() : folder).filePath(fileName);
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const char* format = suffix == QLatin1String("jpg") ? "JPG" : suffix == QLatin1String("gif") ? "PNG" : "BMP";
    if (!img.save(path, format))
        qFatal("fixture: cannot write %s", qPrintable(path));
    return path;
}

QMdiArea* TestFixture::mdi()
{
    if (!m_mdi) {
        m_mdi = std::make_unique<QMdiArea>();
        m_mdi->resize(1200, 900);
        m_mdi->show();
        Navigation::instance().setMdiArea(m_mdi.get());
    }
    return m_mdi.get();
}
