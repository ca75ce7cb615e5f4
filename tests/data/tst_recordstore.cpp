// The record views and query controls over a real clgl.mdb.
#include <QSqlQuery>
#include <QtTest>

#include "ConnString.h"
#include "Database.h"
#include "PagedQueryModel.h"
#include "ProgramDir.h"
#include "QueryControl.h"
#include "RecordView.h"
#include "TestFixture.h"

// Checks record views, the query control, the paged model and database opening against a real
// store, either a file or a server. Rows are mostly seeded through the fixture, then read or
// changed through the class under test. Where the stored form matters, the result is read back
// through the fixture, so a view is not judged by its own answer alone. The views and controls
// rely on the shared connection, so the tests that need it opened afresh close it first.
class RecordStoreTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

private slots:
    // QtTest calls this before each test function and again before each data row. Tests that count
    // rows or read row 0 depend on starting with nothing left over from the one before.
    void init() { fx = std::make_unique<TestFixture>(); }
    // Runs after a failed test too. Destroying the fixture here means the old one is gone before
    // init() builds the next; the assignment in init() alone would construct the new one first.
    void cleanup() { fx.reset(); }

    void rowsComeInAppendOrderAndMoveLastIsLastAppended()
    {
        fx->addPayment("A1", QDate(2006, 1, 1), QDate(2006, 12, 1), 90);
        // Appended second but ending earlier, 2006-03-01 against 2006-12-01, so order by append
        // and order by date give different last rows.
        const qint64 last = fx->addPayment("A1", QDate(2006, 2, 1), QDate(2006, 3, 1), 90);
        // Appended after both A1 rows and with the latest date of all: a view that lost its filter
        // would end up here on moveLast().
        fx->addPayment("B2", QDate(2006, 2, 1), QDate(2007, 3, 1), 90);
        RecordView v;
        v.setDatabase(DatabasePath());
        v.setSource("sf", "牌证号", "A1");
        QVERIFY(v.refresh());
        QCOMPARE(v.field("有效日期").toDate(), QDate(2006, 12, 1));
        QVERIFY(v.moveLast());
        QCOMPARE(v.currentId(), last);
        QCOMPARE(v.field("有效日期").toDate(), QDate(2006, 3, 1));   // not the latest date
        QCOMPARE(v.field("租金").toDouble(), 90.0);
    }

    void findFirstMatchesQuotesAsPlainText_data()
    {
        QTest::addColumn<QString>("licence");
        QTest::newRow("apostrophe") << "O'Neil";
        QTest::newRow("double quote") << "A\"1";
        // Pasted between quotes this would read 'x' OR '1'='1', which is true for every row.
        QTest::newRow("sql text") << "x' OR '1'='1";
        QTest::newRow("empty") << "";
    }
    void findFirstMatchesQuotesAsPlainText()
    {
        QFETCH(QString, licence);
        // Stored first, so a condition that matched everything would stop at this row and give the
        // wrong name.
        fx->addPractitioner("other", "别人");
        fx->addPractitioner(licence, "张三");
        RecordView v;
        v.setSource("cyry");
        QVERIFY(v.findFirst("牌证号", licence));
        QCOMPARE(v.field("姓名").toString(), QString("张三"));
        // A failed find must not leave the view on the row found just before: noMatch() is set and
        // the fields read as null, not as the earlier name.
        QVERIFY(!v.findFirst("牌证号", licence + "x"));
        QVERIFY(v.noMatch());
        QVERIFY(v.field("姓名").isNull());
        // Letter case counts.
        QVERIFY(!v.findFirst("牌证号", "OTHER"));
    }

    // Texts that differ only in letter case, blanks or width are different
    // licences, each found as itself.
    void textIsComparedExactly()
    {
        // In order: plain, lower case, trailing blank, leading blank, full-width letter, trailing
        // tab. All six are stored before the first search, so a comparison that trimmed or folded
        // would have a wrong row to find, such as "A1" when asked for "A1 ".
        const QStringList licences{"A1", "a1", "A1 ", " A1", "Ａ1", "A1\t"};
        QHash<QString, qint64> ids;
        for (const QString& l : licences)
            ids[l] = fx->addPractitioner(l, "人");
        RecordView v;
        v.setSource("cyry");
        for (const QString& l : licences) {
            QVERIFY2(v.findFirst("牌证号", l), qPrintable(l));
            QCOMPARE(v.currentId(), ids[l]);
        }
        // A prefix of stored licences is no match either.
        QVERIFY(!v.findFirst("牌证号", "A"));
    }

    // A day is read back as that day, also from a server whose own setting
    // would show days in another order.
    void aDayReadsBackAsThatDay()
    {
        if (TestFixture::onServer()) {
            QVERIFY(fx->exec("DO $$BEGIN EXECUTE format('ALTER DATABASE %I SET DateStyle = ''SQL, DMY''', "
                             "current_database()); END$$"));
            // A setting made on the database reaches only sessions that start later, hence the
            // close and reopen.
            Database::closeShared();
            QString error;
            QVERIFY2(Database::openShared(&error), qPrintable(error));
        }
        // Day 10 and month 2 can trade places and still be a valid date, so a mix-up would show as
        // 2 October instead of failing to parse.
        fx->addPayment("A1", QDate(2007, 2, 10), QDate(2007, 5, 1), 90);
        RecordView v;
        v.setSource("sf", "牌证号", "A1");
        QVERIFY(v.refresh());
        QCOMPARE(v.field("交纳日期").toDate(), QDate(2007, 2, 10));
        QCOMPARE(v.field("有效日期").toDate(), QDate(2007, 5, 1));
        v.addNew();
        QVERIFY(v.setText("牌证号", "A1"));
        QVERIFY(v.setText("交纳日期", "2007-3-4"));
        QVERIFY(v.update());
        QVERIFY(v.moveLast());
        QCOMPARE(v.field("交纳日期").toDate(), QDate(2007, 3, 4));
        QCOMPARE(fx->rows("sf").last()["交纳日期"].toString(), QString("2007-03-04"));
    }

    void anEmptyTextIsStoredAndFoundAsText()
    {
        RecordView v;
        v.setSource("cyry");
        v.addNew();
        // QString() is a null string, not merely an empty one. Stored as NULL it could not be
        // found by equality, since NULL equals nothing in SQL.
        QVERIFY(v.setText("牌证号", QString()));
        v.setValue("姓名", QString());
        QVERIFY(v.update());
        QVERIFY(v.findFirst("牌证号", QString()));
        QCOMPARE(fx->rows("cyry")[0]["姓名"].isNull(), false);
    }

    void failedConversionIsReportedForThatColumnOnly()
    {
        RecordView v;
        v.setSource("cyry");
        v.addNew();
        QVERIFY(v.setText("牌证号", "C3"));
        // The refused text makes setText() return false and puts the column in unconverted(), but
        // the edit stays open: update() still stores the row, with this column null.
        QVERIFY(!v.setText("出生年月", "1981--1--1"));
        QVERIFY(v.setText("登记日期", "2006-11-5"));
        QCOMPARE(v.unconverted(), QStringList{"出生年月"});
        QVERIFY(v.update());
        const auto rows = fx->rows("cyry");
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0]["出生年月"].isNull());
        QCOMPARE(rows[0]["登记日期"].toString(), QString("2006-11-05"));
    }

    void conversions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        // An invalid QVariant stands for an empty result, so one column carries both whether the
        // text converts and to what.
        QTest::addColumn<QVariant>("stored");   // invalid: does not convert
        QTest::newRow("dashed") << int(ColumnType::Date) << "1981-01-01" << QVariant("1981-01-01");
        QTest::newRow("display") << int(ColumnType::Date) << "2007-2-10" << QVariant("2007-02-10");
        QTest::newRow("no such day") << int(ColumnType::Date) << "2007-2-31" << QVariant();
        QTest::newRow("month 13") << int(ColumnType::Date) << "2007-13-1" << QVariant();
        QTest::newRow("empty date") << int(ColumnType::Date) << "" << QVariant();
        QTest::newRow("spaces date") << int(ColumnType::Date) << "  " << QVariant();
        QTest::newRow("number") << int(ColumnType::Number) << "270" << QVariant(270.0);
        QTest::newRow("decimal") << int(ColumnType::Number) << "66.5" << QVariant(66.5);
        // Trailing text spoils the whole value; it is not read as 12.
        QTest::newRow("not a number") << int(ColumnType::Number) << "12元" << QVariant();
        QTest::newRow("empty number") << int(ColumnType::Number) << "" << QVariant();
        // Beyond the range of a double, so it would become infinity, which is refused like text
        // that is no number.
        QTest::newRow("infinite") << int(ColumnType::Number) << "1e999" << QVariant();
    }
    void conversions()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QVariant, stored);
        const auto v = ConvertForColumn(ColumnType(type), text);
        QCOMPARE(v.has_value(), stored.isValid());
        if (v)
            QCOMPARE(*v, stored);
    }

    void theStoreRefusesWhatIsNoDate()
    {
        // A date column takes nothing but an ISO day, whoever writes it (the
        // server's date type reads a day from other forms, and keeps the day).
        if (!TestFixture::onServer())
            QVERIFY(!fx->exec("INSERT INTO sf (牌证号, 有效日期) VALUES ('A', '2007-2-10')"));
        QVERIFY(!fx->exec("INSERT INTO sf (牌证号, 有效日期) VALUES ('A', '2007-02-31')"));
        // The same statement with a real day goes in, which shows that the day caused the refusal
        // above and not the statement.
        QVERIFY(fx->exec("INSERT INTO sf (牌证号, 有效日期) VALUES ('A', '2007-02-28')"));
    }

    void editAndDeleteTheCurrentRow()
    {
        fx->addPractitioner("A1", "甲");
        fx->addPractitioner("B2", "乙");
        RecordView v;
        v.setSource("cyry");
        // B2 is the second row, so an edit or delete that hit the first row instead would show in
        // what remains.
        QVERIFY(v.findFirst("牌证号", "B2"));
        v.edit();
        v.setValue("姓名", "丙");
        QVERIFY(v.update());
        QCOMPARE(v.field("姓名").toString(), QString("丙"));
        QVERIFY(v.deleteCurrent());
        QVERIFY(!v.hasCurrent());
        QCOMPARE(fx->rows("cyry").size(), 1);
        QCOMPARE(fx->rows("cyry")[0]["牌证号"].toString(), QString("A1"));
    }

    void secondViewSeesTheFirstViewsWriteAfterRefresh()
    {
        RecordView a, b;
        a.setSource("gl");
        b.setSource("gl", "管理代码", "op");
        // refresh() succeeds on an empty result; hasCurrent() is what tells that there is no row.
        QVERIFY(b.refresh());
        QVERIFY(!b.hasCurrent());
        a.addNew();
        a.setValue("管理代码", "op");
        QVERIFY(a.update());
        QVERIFY(b.refresh());
        QVERIFY(b.hasCurrent());
        QCOMPARE(b.field("管理代码").toString(), QString("op"));
    }

    void duplicateKeyIsReportedAndLeavesTheTable()
    {
        fx->addPractitioner("A1", "甲");
        RecordView v;
        v.setSource("cyry");
        v.addNew();
        v.setValue("牌证号", "A1");
        QVERIFY(!v.update());
        QVERIFY(!v.lastError().isEmpty());
        QCOMPARE(fx->count("cyry"), 1);
    }

    void aWriteBlockedByAnotherProgramIsReported()
    {
        // Another program holds the write lock past the wait: the write fails
        // with a reason and nothing is stored.
        QString error;
        QSqlDatabase other = Database::openOwn(DatabasePath(), "other-program", &error);
        QVERIFY2(other.isOpen(), qPrintable(error));
        QSqlQuery lock(other);
        if (TestFixture::onServer()) {
            QVERIFY(lock.exec("BEGIN"));
            // This mode still lets others read but blocks their writes, and it lasts until the
            // transaction ends, so the BEGIN before it is needed.
            QVERIFY(lock.exec("LOCK TABLE cyry IN EXCLUSIVE MODE"));
        } else {
            // Takes the file's lock at once; a plain BEGIN would take none until the first
            // statement that needs it.
            QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
        }
        RecordView v;
        v.setSource("cyry");
        v.addNew();
        v.setValue("牌证号", "L1");
        QElapsedTimer t;
        t.start();
        QVERIFY(!v.update());
        // Shows that the write waited for the lock instead of failing at once; the 500 ms allow
        // for a wait that ends a little early.
        QVERIFY(t.elapsed() >= Database::kBusyTimeoutMs - 500);
        QVERIFY(!v.lastError().isEmpty());
        QVERIFY(lock.exec("ROLLBACK"));
        // The statement is finished and this handle dropped before the connection is closed by its
        // name.
        lock.finish();
        other = QSqlDatabase();
        Database::closeOwn("other-program");
        QCOMPARE(fx->count("cyry"), 0);
        // And once the lock is gone the same write goes through.
        v.addNew();
        v.setValue("牌证号", "L1");
        QVERIFY2(v.update(), qPrintable(v.lastError()));
        QCOMPARE(fx->count("cyry"), 1);
    }

    void gridPagesThroughAllRowsInOrder()
    {
        QVERIFY(fx->exec("BEGIN"));
        // Even i go to "even" with i as the rent, so that licence has 500 rows and its row r has
        // rent 2 * r; a row skipped, repeated or out of order breaks the check below.
        for (int i = 0; i < 1000; ++i)
            fx->addPayment(i % 2 ? "odd" : "even", QDate(2006, 1, 1).addDays(i), QDate(2006, 2, 1), i);
        QVERIFY(fx->exec("COMMIT"));
        QueryControl c;
        c.setConnection(ConnString());
        c.setQuery({"sf", {"牌证号", "租金", "交纳日期"}, "\"牌证号\" = ?", {"even"}});
        QVERIFY2(c.refresh(), qPrintable(c.lastError()));
        QCOMPARE(c.rowCount(), 500);
        PagedQueryModel m;
        m.setColumns({{"牌证号", "牌证号"}, {"租金", "租金"}, {"交纳日期", "交纳日期"}});
        m.setQuery(c);
        // setQuery() loads just the first page; the rest comes through fetchMore(), as a view
        // would ask for it while scrolling.
        QCOMPARE(m.rowCount(), PagedQueryModel::kPageSize);
        while (m.canFetchMore({}))
            m.fetchMore({});
        QCOMPARE(m.rowCount(), 500);
        for (int r = 0; r < 500; ++r)
            QCOMPARE(m.rawValue(r, "租金").toDouble(), double(2 * r));
        // Row 1 is i = 2, two days after 2006-01-01. data() gives the display text, without
        // padding zeros.
        QCOMPARE(m.data(m.index(1, 2)).toString(), QString("2006-1-3"));
        QCOMPARE(m.data(m.index(1, 1)).toString(), QString("2"));
        // The model keeps its rows when the control runs another query.
        c.setQuery({"sf", {}, "\"牌证号\" = ?", {"none"}});
        QVERIFY(c.refresh());
        QCOMPARE(c.rowCount(), 0);
        QCOMPARE(m.rowCount(), 500);
    }

    void distinctQueryIsPagedAndCounted()
    {
        fx->addPayment("A", QDate(2006, 1, 1), QDate(2006, 2, 1), 90, 0, "1", "甲");
        fx->addPayment("A", QDate(2006, 1, 1), QDate(2006, 2, 1), 90, 0, "1", "甲");
        fx->addPayment("B", QDate(2006, 1, 1), QDate(2006, 2, 1), 90, 0, "1", "乙");
        QueryControl c;
        // The last value asks for distinct rows: the two equal A payments become one, so three
        // stored rows count as 2, both in the control and in the model.
        c.setQuery({"sf", {"牌证号", "姓名"}, "\"有效日期\" < ?", {QDate(2006, 3, 1).toString(Qt::ISODate)}, true});
        QVERIFY2(c.refresh(), qPrintable(c.lastError()));
        QCOMPARE(c.rowCount(), 2);
        PagedQueryModel m;
        m.setColumns({{"牌证号", "牌证号"}, {"姓名", "姓名"}});
        m.setQuery(c);
        QCOMPARE(m.rowCount(), 2);
        QStringList seen;
        c.forEach({"牌证号"}, [&](const QSqlRecord& r) { seen << r.value(0).toString(); });
        QCOMPARE(seen.size(), 2);
    }

    void openingRefusesWhatIsNoDatabaseAndCreatesNothing()
    {
        Database::closeShared();
        QTemporaryDir other;
        SetProgramDirForTests(other.path());
        QString error;
        QVERIFY(!Database::openShared(&error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(other.path() + "/clgl.mdb")), qPrintable(error));
        // SQLite by default creates a missing file when it opens one, so a failed open alone would
        // not prove that nothing was left behind.
        QVERIFY(!QFile::exists(other.path() + "/clgl.mdb"));
        QFile junk(other.path() + "/clgl.mdb");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // Long enough to hold a database header but without one, so the file exists and still
        // cannot be opened as a ledger.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QVERIFY(!Database::openShared(&error));
        QVERIFY2(error.contains("clgl.mdb"), qPrintable(error));
        QCOMPARE(QFileInfo(junk.fileName()).size(), 4096);
        Database::closeShared();
        QVERIFY(!Database::createNew(junk.fileName(), &error));   // refuses an existing file
        QCOMPARE(QFileInfo(junk.fileName()).size(), 4096);
    }
};

// Expands to a main() that runs the private slots as tests; init, cleanup and the slots ending in
// _data are called around them, not as tests.
QTEST_MAIN(RecordStoreTest)
#include "tst_recordstore.moc"
