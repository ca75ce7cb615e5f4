// Measures the start of the program and one login; prints, tests nothing.
//   bench_start [runs]            prepares a program directory with one operator
//                                 (the full password count), then starts itself
//                                 that many times (5) and prints each run and the median
//   bench_start --measure DIR [--grab OUT]
//                                 one run: the program's own start up to the login
//                                 window's first paint, then one login; with --grab
//                                 also saves pictures of the login window, the
//                                 main window with the dashboard and the about box
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "ActionWatch.h"
#include "AdminWindows.h"
#include "ChildForm.h"
#include "ConnString.h"
#include "Database.h"
#include "Fonts.h"
#include "MDIForm1.h"
#include "Navigation.h"
#include "Password.h"
#include "PaymentsWindows.h"
#include "ProgramDir.h"
#include "QueriesWindows.h"
#include "RegistryWindows.h"
#include "ShellWindows.h"
#include "frmlogon.h"

namespace {

// Set during static initialisation, just ahead of main(), and the common zero of both functions
// below. The steady clock is not moved by changes of the system time.
const auto g_mainEntered = std::chrono::steady_clock::now();

// Milliseconds the process had run when main() began (Linux: /proc, 10 ms steps).
double msBeforeMain()
{
#if defined(Q_OS_LINUX)
    QFile stat(QStringLiteral("/proc/self/stat")), up(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !up.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or brackets, so the split
    // begins after the last ')' and the space behind it. Index 0 is then field 3, which puts field
    // 22 at index 19.
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();   // field 22 of the line
    const double uptime = up.readAll().split(' ').value(0).toDouble();
    // Both figures count from boot, one in seconds and one in clock ticks. At 100 ticks a second,
    // an uptime of 1234.62 s and a start at tick 123450 give 1234620 - 1234500 = 120 ms.
    const double sinceStart = uptime * 1000.0 - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
    const double sinceMain =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_mainEntered).count();
    // The coarse steps of /proc can make the difference slightly negative after a very quick
    // start; it is then reported as 0.
    return std::max(0.0, sinceStart - sinceMain);
#else
    return 0;
#endif
}

double msSinceMain()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_mainEntered).count();
}

// An event filter that runs then once, after the first paint event of the object it is installed
// on. With then empty it only lets events through, so it may be installed before then is set.
class FirstPaint : public QObject {
public:
    std::function<void()> then;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && then) {
            // Emptied before the call is queued, so later paints, such as those caused by grab(),
            // do not start the login again.
            auto fn = std::move(then);
            then = nullptr;
            // The zero timer puts the work off to the event loop, so the paint is delivered first
            // and the login does not run inside it.
            QTimer::singleShot(0, fn);
        }
        return false;
    }
};

// One measured run: starts the program's parts, lets the first paint trigger the login, and
// returns the code given to app.exit(), or 1 when the database does not open. The callbacks hold
// locals by reference, which works because app.exec() keeps this function alive until they have
// run.
int measure(QApplication& app, const QString& dir, const QString& grab)
{
    const double beforeMain = msBeforeMain();
    // As the program starts.
    SetProgramDirForTests(dir);
    // The login window may close before another one is open; the loop has to run on until
    // app.exit() below.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutions();
    QString error;
    if (!Database::openShared(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    RegisterShellWindows();
    RegisterRegistryWindows();
    RegisterPaymentsWindows();
    RegisterQueriesWindows();
    RegisterAdminWindows();
    frmlogon* login = StartLogin();

    FirstPaint painted;
    login->installEventFilter(&painted);
    int rc = 0;
    painted.then = [&] {
        // Read before printing and grabbing, so that neither counts as start time.
        const double shown = msSinceMain();
        std::printf("start_to_login_shown_ms %.1f (of which before main %.0f)\n", shown + beforeMain, beforeMain);
        if (!grab.isEmpty())
            login->grab().save(grab + QStringLiteral("/login.png"));
        login->Text1->setText(QStringLiteral("bench"));
        login->Text2->setText(QStringLiteral("bench-password"));
        QElapsedTimer t;
        bool in = false;
        // Connected before the click, and read straight after it: the login counts as successful
        // only if loggedIn is emitted while click() is still running.
        QObject::connect(login, &frmlogon::loggedIn, [&] { in = true; });
        t.start();
        login->Command1->click();
        const double ms = t.nsecsElapsed() / 1e6;
        std::printf("one_login_ms %.1f%s\n", ms, in ? "" : " (login failed)");
        if (!in)
            rc = 1;
        QTimer::singleShot(300, [&] {
            if (!grab.isEmpty()) {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* m = qobject_cast<MDIForm1*>(w)) {
                        // Without a window manager (Xvfb) nothing maximises the window.
                        m->setGeometry(m->screen()->availableGeometry());
                        // Lets the new size and the pending paints take effect before the picture
                        // is taken.
                        QApplication::processEvents();
                        m->grab().save(grab + QStringLiteral("/main.png"));
                        m->toolbarButton(12)->click();
                        QApplication::processEvents();
                        m->grab().save(grab + QStringLiteral("/main_about.png"));
                        if (ChildForm* a = Navigation::instance().window(WindowId::About))
                            a->frameWindow()->grab().save(grab + QStringLiteral("/about.png"));
                    }
            }
            Navigation::instance().closeAll();
            app.exit(rc);
        });
    };
    const int code = app.exec();
    Database::closeShared();
    return code;
}

// Creates the database with the one operator that measure() logs in as; code and password here
// must match what it types. The password is stored hashed, as HashPassword gives it.
bool prepare(const QString& dir)
{
    QString error;
    SetProgramDirForTests(dir);
    if (!Database::createNew(DatabasePath(), &error) || !Database::openShared(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    QSqlQuery q(Database::shared());
    q.prepare(QStringLiteral("INSERT INTO gl (管理代码, 管理密码, 管理权限) VALUES (?, ?, ?)"));
    q.addBindValue(QStringLiteral("bench"));
    q.addBindValue(HashPassword(QStringLiteral("bench-password")));
    q.addBindValue(QStringLiteral("1"));
    const bool ok = q.exec();
    // Releases the statement before the connection is closed.
    q.finish();
    Database::closeShared();
    return ok;
}

} // namespace

// Plays three parts: --measure and --prepare are what the plain call starts as child processes, so
// that each run is a fresh process on the same prepared directory.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    WatchOperatorActions();
    QApplication::setApplicationName(QStringLiteral("Tavrisk"));
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--measure")) {
        const int g = int(args.indexOf(QStringLiteral("--grab")));
        // indexOf() gives -1 when --grab is absent, and the empty path then turns the pictures
        // off.
        return measure(app, args.value(2), g > 0 ? args.value(g + 1) : QString());
    }
    if (args.value(1) == QLatin1String("--prepare"))
        return prepare(args.value(2)) ? 0 : 1;

    // Without an argument there are 5 runs; 0 or text that is no number gives 1.
    const int runs = std::max(1, args.value(1, QStringLiteral("5")).toInt());
    QTemporaryDir dir;
    if (QProcess::execute(app.applicationFilePath(), {QStringLiteral("--prepare"), dir.path()}) != 0)
        return 1;
    QList<double> shown, login;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.start(app.applicationFilePath(), {QStringLiteral("--measure"), dir.path()});
        p.waitForFinished(60000);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        std::printf("%s", qPrintable(out));
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            // The prefixes must match what measure() prints. Section 1 is the second word:
            // "start_to_login_shown_ms 412.3 (of which..." gives 412.3.
            if (line.startsWith(QLatin1String("start_to_login_shown_ms ")))
                shown << line.section(QLatin1Char(' '), 1, 1).toDouble();
            if (line.startsWith(QLatin1String("one_login_ms ")))
                login << line.section(QLatin1Char(' '), 1, 1).toDouble();
        }
    }
    // Sorts its own copy and takes the middle value, the upper one for an even count: 10, 20, 30,
    // 40 gives 30. An empty list gives 0.
    auto median = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v.isEmpty() ? 0.0 : v.at(v.size() / 2);
    };
    std::printf("median over %d runs: start to login window shown %.1f ms, one login %.1f ms\n", runs,
                median(shown), median(login));
    return 0;
}
