// The builder's promises that the windows' own tables cannot show: a table
// and its window that disagree stop the program at once, with the name.
#include <QProcess>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include "FormBuilder.h"

namespace {

using namespace ui;

// Text1 comes after the label that names it as buddy, so Build must resolve buddies after reading
// past the label's row. The cases "fine", "missing" and "kind" share this table; it has no Text2,
// which "missing" relies on.
constexpr Control kTable[] = {
    {kind::Frame, "Frame1", "", "框", 0, 0, 1440, 1440},
    {kind::Label, "Label1", "Frame1", "名：", 0, 0, 480, 240, Plain, "Text1"},
    {kind::Line, "Text1", "Frame1", "", 480, 0, 960, 240},
};
// No row defines the container named here, so the stop must come from Build itself, before any
// Bind.
constexpr Control kUnknownContainer[] = {
    {kind::Line, "Text1", "Nowhere", "", 0, 0, 960, 240},
};

// Run in a child process of this test: ends normally only when the case
// binds cleanly.
int runCase(const QByteArray& which)
{
#ifdef Q_OS_UNIX
    // The stop is expected: no core file.
    const rlimit none {0, 0};
    setrlimit(RLIMIT_CORE, &none);
#endif
    QWidget window;
    // The expected messages start with this name, as in "Window: no control named Text2".
    window.setObjectName(QStringLiteral("Window"));
    if (which == "container") {
        Build(&window, kUnknownContainer);
        // Reached only if Build accepts the table; the normal exit then fails the parent's check
        // for a crash.
        return 0;
    }
    Build(&window, kTable);
    QLineEdit* text = nullptr;
    QLabel* label = nullptr;
    if (which == "fine")
        Bind(&window, {{text, "Text1"}, {label, "Label1"}});
    else if (which == "missing")
        Bind(&window, {{text, "Text2"}});
    else if (which == "kind")
        Bind(&window, {{text, "Label1"}});
    // For "fine", 0 means that Bind filled both pointers and Build joined label and field; 3 shows
    // the parent a wrong buddy as a normal exit with a bad code.
    return text && label->buddy() == text ? 0 : 3;
}

} // namespace

class FormBuilderTest : public QObject {
    Q_OBJECT
private slots:
    void aDisagreeingTableStopsTheProgram_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("stops");
        QTest::addColumn<QString>("said");
        QTest::newRow("fine") << "fine" << false << "";
        QTest::newRow("missing name") << "missing" << true << "Window: no control named Text2";
        QTest::newRow("wrong kind") << "kind" << true << "Window: Label1 is a QLabel, not a QLineEdit";
        QTest::newRow("unknown container") << "container" << true
                                           << "Window: the table names Nowhere, which is not one of its controls";
    }
    void aDisagreeingTableStopsTheProgram()
    {
        QFETCH(QString, which);
        QFETCH(bool, stops);
        QFETCH(QString, said);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // main looks at this variable first. Without it the child would run the whole test again
        // and start children of its own.
        env.insert(QStringLiteral("TAVRISK_BUILDER_CASE"), which);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        const QString err = QString::fromUtf8(child.readAllStandardError());
        if (stops) {
            // A stop has to end the process abnormally. Merely returning a code such as 3 is a
            // normal exit and does not pass.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QVERIFY2(err.contains(said), qPrintable(err));
        } else {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
        }
    }

    // Pages go into their page set with the row's caption; a label's buddy
    // may come later in the table.
    void pagesAndBuddies()
    {
        static constexpr Control table[] = {
            {kind::Tabs, "Tabs", "", "", 0, 0, 2880, 2880},
            {kind::Page, "Page0", "Tabs", "第一页", 0, 0, 0, 0},
            {kind::Page, "Page1", "Tabs", "第二页", 0, 0, 0, 0},
            {kind::Label, "Label1", "Page1", "名：", 0, 0, 480, 240, FitText, "Text1"},
            {kind::Line, "Text1", "Page1", "", 480, 0, 960, 240},
        };
        QWidget window;
        Build(&window, table);
        QTabWidget* tabs = nullptr;
        QLabel* label = nullptr;
        QLineEdit* text = nullptr;
        Bind(&window, {{tabs, "Tabs"}, {label, "Label1"}, {text, "Text1"}});
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(1), QStringLiteral("第二页"));
        QCOMPARE(text->parentWidget(), tabs->widget(1));
        QCOMPARE(label->buddy(), text);
        // FitText overrides the row's 480 by 240 twips: the label takes the size its caption
        // needs.
        QCOMPARE(label->size(), label->sizeHint());
        // One call of Build leaves one table recorded for the window.
        QCOMPARE(BuiltTables(&window).size(), 1);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // An unset variable reads as empty, so an ordinary run goes on to the tests. The application
    // object is made first because the cases build widgets too.
    if (const QByteArray which = qgetenv("TAVRISK_BUILDER_CASE"); !which.isEmpty())
        return runCase(which);
    FormBuilderTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_formbuilder.moc"
