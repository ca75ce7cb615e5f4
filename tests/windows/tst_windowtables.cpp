// Every window against its table of controls: each row's control exists once
// under its name, is of the row's kind, lies in the row's container in the
// row's order, stands where the row places it, and has the row's buddy; and
// no named control of the window is missing from its tables.
#include <QtTest>

#include "AdminWindows.h"
#include "ChildForm.h"
#include "FormBuilder.h"
#include "Navigation.h"
#include "ProvinceButton.h"
#include "PaymentsWindows.h"
#include "QueriesWindows.h"
#include "RegistryWindows.h"
#include "ShellWindows.h"
#include "TestFixture.h"
#include "Twips.h"
#include "frmlogon.h"

namespace {

constexpr int kLogin = -1;

QString named(const char* name)
{
    return QString::fromUtf8(name);
}

// The container a row names: the window itself, a page set's page, or a control.
QWidget* containerOf(QWidget* window, const ui::Control& row)
{
    return *row.container ? window->findChild<QWidget*>(named(row.container)) : window;
}

} // namespace

class WindowTablesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;
    std::unique_ptr<QWidget> login;

    QWidget* open(int id)
    {
        if (id == kLogin) {
            auto* w = new frmlogon;
            login.reset(w);
            w->load();
            w->show();
            return w;
        }
        return Navigation::instance().show(WindowId(id));
    }

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>();
        fx->mdi();
        RegisterShellWindows();
        RegisterRegistryWindows();
        RegisterPaymentsWindows();
        RegisterQueriesWindows();
        RegisterAdminWindows();
    }
    void cleanup()
    {
        login.reset();
        fx.reset();
    }

    void controlsStandAsTheTableSays_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("frmlogon") << kLogin;
        QTest::newRow("gljm") << int(WindowId::Dashboard);
        QTest::newRow("dj_cyrydj") << int(WindowId::Register);
        QTest::newRow("dj_cyryxg") << int(WindowId::Amend);
        QTest::newRow("jf_jfdj") << int(WindowId::Payment);
        QTest::newRow("cx_cxgn") << int(WindowId::Query);
        QTest::newRow("cx_cxgn_dg") << int(WindowId::SearchDialog);
        QTest::newRow("Form1") << int(WindowId::Operators);
        QTest::newRow("xtwh_sjbf") << int(WindowId::Backup);
        QTest::newRow("xtwh_jbjs") << int(WindowId::Settlement);
        QTest::newRow("frmAbout") << int(WindowId::About);
        QTest::newRow("TakingsChart") << int(WindowId::TakingsChart);
    }
    void controlsStandAsTheTableSays()
    {
        QFETCH(int, id);
        QWidget* window = open(id);
        QVERIFY(window);
        const QList<ui::Table> tables = ui::BuiltTables(window);
        QVERIFY(!tables.isEmpty());

        QSet<QString> rows;
        QSet<QWidget*> controls;
        QHash<QWidget*, QList<QWidget*>> inOrder;   // container -> its rows' controls, table order
        for (const ui::Table& table : tables) {
            for (const ui::Control& row : table) {
                const QString name = named(row.name);
                QVERIFY2(!rows.contains(name), qPrintable(name + " twice in the tables"));
                rows << name;
                const QList<QWidget*> found = window->findChildren<QWidget*>(name);
                QVERIFY2(found.size() == 1, qPrintable(QString("%1: %2 controls").arg(name).arg(found.size())));
                QWidget* w = found.first();
                controls << w;
                QCOMPARE(w->metaObject()->className(), row.kind.meta->className());

                QWidget* container = containerOf(window, row);
                QVERIFY2(container, qPrintable(name + ": no container " + named(row.container)));
                if (auto* tabs = qobject_cast<QTabWidget*>(container)) {
                    const int page = tabs->indexOf(w);
                    QVERIFY2(page >= 0, qPrintable(name + " is no page of " + tabs->objectName()));
                    QCOMPARE(tabs->tabText(page), named(row.text));
                    continue;
                }
                QCOMPARE(w->parentWidget(), container);
                inOrder[container] << w;

                const QRect place = TwipsRect(row.left, row.top, row.width, row.height);
                if (row.style & ui::Adjusted) {
                    // Placed again by the window: it still lies inside its container.
                    QVERIFY2(container->rect().intersects(w->geometry()), qPrintable(name));
                } else if (row.style & ui::FitText) {
                    QCOMPARE(w->pos(), place.topLeft());
                    QCOMPARE(w->size(), w->sizeHint());
                } else {
                    QCOMPARE(w->geometry(), place);
                }

                if (auto* label = qobject_cast<QLabel*>(w)) {
                    QWidget* buddy = *row.buddy ? window->findChild<QWidget*>(named(row.buddy)) : nullptr;
                    QVERIFY2(!*row.buddy || buddy, qPrintable(name + ": no buddy " + named(row.buddy)));
                    QCOMPARE(label->buddy(), buddy);
                }
                // A province picker writes into its buddy and covers nothing
                // beside it.
                if (auto* picker = qobject_cast<ProvinceButton*>(w)) {
                    QCOMPARE(static_cast<QWidget*>(picker->field()), window->findChild<QWidget*>(named(row.buddy)));
                    QVERIFY2(picker->field(), qPrintable(name + ": writes into no box"));
                    for (QObject* c : container->children()) {
                        auto* other = qobject_cast<QWidget*>(c);
                        if (other && other != w && !other->isWindow() && !other->objectName().isEmpty())
                            QVERIFY2(!other->geometry().intersects(w->geometry()),
                                     qPrintable(name + " overlaps " + other->objectName()));
                    }
                }
            }
        }

        // Stacking and tab order: the table's order within each container.
        for (auto it = inOrder.cbegin(); it != inOrder.cend(); ++it) {
            QList<QWidget*> children;
            for (QObject* c : it.key()->children())
                if (auto* w = qobject_cast<QWidget*>(c); w && it.value().contains(w))
                    children << w;
            QCOMPARE(children, it.value());
        }

        // Every named control placed in the window or in one of its controls
        // comes from a table (Qt's own parts of a control are named qt_...).
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
                continue;
            if (w->parentWidget() != window && !controls.contains(w->parentWidget()))
                continue;
            QVERIFY2(rows.contains(name), qPrintable(name + " is in no table"));
        }
    }
};

QTEST_MAIN(WindowTablesTest)
#include "tst_windowtables.moc"
