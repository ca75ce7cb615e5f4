// Grabs every window of the program, one at a time, into PNG files, and
// compares them pixel for pixel with an earlier set.
//
//   window_shots OUT_DIR [EARLIER_DIR]
//
// Each window opens alone (a fresh program directory, a fixed today) on the
// screen the program runs on and is grabbed with QWidget::grab(), so two runs
// on the same display give the same pictures. With EARLIER_DIR every picture
// is compared with the one of the same name there: the number of pixels that
// differ is printed, and the exit code is 1 when any differs.
#include <QApplication>
#include <QAbstractItemView>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTest>
#include <QTextStream>
#include <memory>

#include "AdminWindows.h"
#include "ChildForm.h"
#include "Clock.h"
#include "ConnString.h"
#include "Database.h"
#include "FileDialogs.h"
#include "Fonts.h"
#include "Journal.h"
#include "MDIForm1.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "PaymentsWindows.h"
#include "ProgramDir.h"
#include "ProgressBox.h"
#include "QueriesWindows.h"
#include "RegistryWindows.h"
#include "SharedValues.h"
#include "ShellWindows.h"
#include "StoreWait.h"
#include "cx_cxgn.h"
#include "frmlogon.h"

namespace {

// A desk of its own for one picture: a fresh program directory with a new
// ledger file, a fixed today, the Chinese (China) locale, and message boxes,
// file dialogs and progress boxes that never show.
class Desk {
public:
    Desk()
    {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        InstallFontSubstitutions();
        SetProgramDirForTests(m_dir.path());
        SetTodayForTests(QDate(2006, 11, 10));
        QDir(m_dir.path()).mkdir(QStringLiteral("pic"));
        QString error;
        if (!Database::createNew(DatabasePath(), &error) || !Database::openShared(&error))
            qFatal("window_shots: %s", qPrintable(error));
        UserRole.clear();
        CurrentPlate.clear();
        Journal::SetOperator(QString());
        StoreWait::idle();
    }
    ~Desk()
    {
        Navigation::instance().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_mdi.reset();
        Database::closeShared();
        StoreWait::idle();
        SetProgramDirForTests(QString());
        SetTodayForTests(QDate());
    }

    void insert(const QString& table, const QVariantMap& values)
    {
        QStringList names, marks;
        QSqlQuery q(Database::shared());
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            names << QLatin1Char('"') + it.key() + QLatin1Char('"');
            marks << QStringLiteral("?");
        }
        q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(','), marks.join(',')));
        for (const QVariant& v : values)
            q.addBindValue(v.metaType().id() == QMetaType::QDate ? QVariant(v.toDate().toString(Qt::ISODate)) : v);
        if (!q.exec())
            qFatal("window_shots: insert into %s: %s", qPrintable(table), qPrintable(q.lastError().text()));
    }
    void addPractitioner(const QString& licence, const QString& name, QVariantMap extra = {})
    {
        extra.insert(QStringLiteral("牌证号"), licence);
        extra.insert(QStringLiteral("姓名"), name);
        insert(QStringLiteral("cyry"), extra);
    }
    void addPayment(const QString& licence, const QDate& paid, const QDate& validUntil, double rent, double fine)
    {
        insert(QStringLiteral("sf"),
               {{QStringLiteral("牌证号"), licence},
                {QStringLiteral("姓名"), QString()},
                {QStringLiteral("交纳日期"), paid},
                {QStringLiteral("有效日期"), validUntil},
                {QStringLiteral("租金"), rent},
                {QStringLiteral("罚金"), fine},
                {QStringLiteral("合计"), rent + fine},
                {QStringLiteral("标记"), QStringLiteral("1")},
                {QStringLiteral("折旧"), rent / 3 * 2},
                {QStringLiteral("管理"), rent / 3}});
    }

    // A stand-in for the main window's client area, for child windows.
    QMdiArea* mdi()
    {
        if (!m_mdi) {
            m_mdi = std::make_unique<QMdiArea>();
            m_mdi->resize(1200, 900);
            m_mdi->show();
            Navigation::instance().setMdiArea(m_mdi.get());
        }
        return m_mdi.get();
    }

private:
    QTemporaryDir m_dir;
    MessageRecorder m_messages;
    FileDialogRecorder m_dialogs;
    ProgressRecorder m_progress;
    std::unique_ptr<QMdiArea> m_mdi;
};

struct Shot {
    QString name;
    QImage image;
};

QImage grabbed(QWidget* w)
{
    QCoreApplication::processEvents();
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

void registerAll()
{
    RegisterShellWindows();
    RegisterRegistryWindows();
    RegisterPaymentsWindows();
    RegisterQueriesWindows();
    RegisterAdminWindows();
}

// A window the navigation opens, shown alone in a client area of fixed size;
// pages of a page set are grabbed each.
// typed: a licence typed into Text1 with Enter once the window shows, so
// that its fields show a practitioner.
QList<Shot> childShots(const QString& name, WindowId id, const QString& folder, const QString& typed = QString())
{
    Desk fx;
    fx.addPractitioner(QStringLiteral("A1"), QStringLiteral("张三"),
                       {{QStringLiteral("性别"), QStringLiteral("男")},
                        {QStringLiteral("身份证号"), QStringLiteral("110101199001011234")},
                        {QStringLiteral("联系电话"), QStringLiteral("13800000000")},
                        {QStringLiteral("登记日期"), QDate(2006, 1, 5)}});
    fx.addPayment(QStringLiteral("A1"), QDate(2006, 10, 1), QDate(2006, 11, 1), 270, 10);
    QDir::setCurrent(folder);   // the backup window lists the current folder
    QMdiArea* area = fx.mdi();
    area->resize(1100, 800);
    area->show();
    registerAll();
    ChildForm* form = Navigation::instance().show(id);
    QList<Shot> out;
    if (!form)
        return out;
    if (!typed.isEmpty()) {
        auto* field = form->findChild<QLineEdit*>(QStringLiteral("Text1"));
        field->setFocus();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        // The cursor blinks: the grab is the same only without it.
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        return {Shot{name, grabbed(form)}};
    }
    if (auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("SSTab1"))) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            out << Shot{QStringLiteral("%1_page%2").arg(name).arg(i), grabbed(form)};
        }
    } else {
        out << Shot{name, grabbed(form)};
    }
    return out;
}

// The takings page after a query over a span: the heading beside the
// wrapped caption of the list.
QList<Shot> periodShot()
{
    Desk fx;
    fx.addPayment(QStringLiteral("A1"), QDate(2006, 11, 12), QDate(2006, 12, 12), 270, 10);
    QMdiArea* area = fx.mdi();
    area->resize(1100, 800);
    area->show();
    registerAll();
    auto* form = qobject_cast<cx_cxgn*>(Navigation::instance().show(WindowId::Query));
    if (!form)
        return {};
    form->SSTab1->setCurrentIndex(2);
    form->DTPicker1->setDate(QDate(2006, 11, 12));
    form->DTPicker2->setDate(QDate(2006, 12, 31));
    form->Combo1->showPopup();
    form->Combo1->view()->setCurrentIndex(form->Combo1->model()->index(0, 0));
    QTest::keyClick(form->Combo1->view(), Qt::Key_Return);
    form->Command1->click();
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    return {Shot{QStringLiteral("cx_cxgn_period"), grabbed(form)}};
}

QList<Shot> loginShot()
{
    Desk fx;
    frmlogon w;
    w.load();
    w.show();
    return {Shot{QStringLiteral("frmlogon"), grabbed(&w)}};
}

QList<Shot> mainWindowShot()
{
    Desk fx;
    registerAll();
    MDIForm1 main;
    main.resize(1024, 700);
    main.show();
    main.load();
    // The clock and the Caps Lock state change from run to run.
    main.panelTime->setText(QStringLiteral("12:00:00"));
    main.panelCaps->setEnabled(false);
    // The dashboard stays: it is part of the main window as the user first sees it.
    return {Shot{QStringLiteral("MDIForm1"), grabbed(&main)}};
}

// The main window filling the screen's free area with a child window in
// it (the query window, the operators' window with its journal page): at a
// large scale factor the window must stay in the client area.
QList<Shot> mainWindowWithChildShot(const QString& name, WindowId id)
{
    Desk fx;
    registerAll();
    MDIForm1 main;
    main.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    main.show();
    main.load();
    main.panelTime->setText(QStringLiteral("12:00:00"));
    main.panelCaps->setEnabled(false);
    Navigation::instance().show(id);
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    return {Shot{name, grabbed(&main)}};
}

// A small ledger for the arrears page, the dashboard's counts and the
// takings chart: licences overdue by various lengths, two due within the
// week, one paid up, a year of payments of three fee kinds.
void addArrearsLedger(Desk& fx)
{
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                            QStringLiteral("赵六"), QStringLiteral("钱七"), QStringLiteral("孙八")};
    const QList<QDate> valid{QDate(2006, 8, 3), QDate(2006, 10, 1), QDate(2006, 11, 9), QDate(2006, 11, 12),
                             QDate(2006, 11, 15), QDate(2007, 2, 10)};
    for (int i = 0; i < names.size(); ++i) {
        const QString licence = QStringLiteral("京B1000%1").arg(i + 1);
        fx.addPractitioner(licence, names.at(i), {{QStringLiteral("联系电话"), QStringLiteral("1380000000%1").arg(i)}});
        for (QDate v = valid.at(i); v > QDate(2005, 11, 1); v = v.addMonths(-3))
            fx.insert(QStringLiteral("sf"), {{QStringLiteral("牌证号"), licence}, {QStringLiteral("姓名"), names.at(i)},
                                             {QStringLiteral("交纳日期"), v.addMonths(-3)},
                                             {QStringLiteral("有效日期"), v},
                                             {QStringLiteral("租金"), 270.0}, {QStringLiteral("罚金"), i % 2 ? 20.5 : 0.0},
                                             {QStringLiteral("合计"), 270.0 + (i % 2 ? 20.5 : 0.0)},
                                             {QStringLiteral("标记"), QString::number(i % 3 + 1)},
                                             {QStringLiteral("折旧"), 180.0}, {QStringLiteral("管理"), 90.0}});
    }
}

// The arrears page after its query, and the dashboard with its counts.
QList<Shot> arrearsShots()
{
    Desk fx;
    addArrearsLedger(fx);
    QMdiArea* area = fx.mdi();
    area->resize(1100, 800);
    registerAll();
    QList<Shot> out;
    ChildForm* dashboard = Navigation::instance().show(WindowId::Dashboard);
    out << Shot{QStringLiteral("gljm_arrears"), grabbed(dashboard)};
    auto* form = qobject_cast<cx_cxgn*>(Navigation::instance().show(WindowId::Query));
    if (!form)
        return out;
    form->showArrearsToday();
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    out << Shot{QStringLiteral("cx_cxgn_arrears"), grabbed(form)};
    return out;
}

// The takings chart over the last twelve months.
QList<Shot> chartShot()
{
    Desk fx;
    addArrearsLedger(fx);
    QMdiArea* area = fx.mdi();
    area->resize(1100, 900);
    registerAll();
    ChildForm* form = Navigation::instance().show(WindowId::TakingsChart);
    if (!form)
        return {};
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    return {Shot{QStringLiteral("TakingsChart"), grabbed(form)}};
}

qint64 differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            n += pa[x] != pb[x];
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 2) {
        out << "usage: window_shots OUT_DIR [EARLIER_DIR]\n";
        return 2;
    }
    const QDir outDir(args.at(1));
    QDir().mkpath(outDir.path());
    // The same folder for every run: the backup window shows it.
    const QString folder = QDir::temp().filePath(QStringLiteral("tavrisk_window_shots"));
    QDir().mkpath(folder);

    const std::pair<const char*, WindowId> children[] = {
        {"gljm", WindowId::Dashboard},       {"frmAbout", WindowId::About},   {"dj_cyrydj", WindowId::Register},
        {"dj_cyryxg", WindowId::Amend},      {"jf_jfdj", WindowId::Payment},  {"cx_cxgn", WindowId::Query},
        {"cx_cxgn_dg", WindowId::SearchDialog}, {"Form1", WindowId::Operators}, {"xtwh_sjbf", WindowId::Backup}, {"xtwh_jbjs", WindowId::Settlement},
    };
    QList<Shot> shots = loginShot();
    shots << mainWindowShot();
    for (const auto& [name, id] : children)
        shots << childShots(QLatin1String(name), id, folder);
    // The payment and query windows once they show a practitioner.
    shots << childShots(QStringLiteral("jf_jfdj_found"), WindowId::Payment, folder, QStringLiteral("A1"));
    shots << childShots(QStringLiteral("cx_cxgn_found"), WindowId::Query, folder, QStringLiteral("A1"));
    shots << childShots(QStringLiteral("dj_cyryxg_found"), WindowId::Amend, folder, QStringLiteral("A1"));
    shots << periodShot();
    shots << mainWindowWithChildShot(QStringLiteral("MDIForm1_cx_cxgn"), WindowId::Query);
    shots << mainWindowWithChildShot(QStringLiteral("MDIForm1_Form1"), WindowId::Operators);
    shots << arrearsShots() << chartShot();

    int differ = 0;
    for (const Shot& s : shots) {
        const QString file = s.name + QStringLiteral(".png");
        s.image.save(outDir.filePath(file));
        out << s.name << ' ' << s.image.width() << 'x' << s.image.height();
        if (args.size() > 2) {
            const QImage earlier(QDir(args.at(2)).filePath(file));
            const qint64 n = earlier.isNull() ? -2
                                              : differingPixels(s.image, earlier.convertToFormat(QImage::Format_ARGB32));
            if (n == -2)
                out << "  no earlier picture";
            else if (n == -1)
                out << "  size differs (earlier " << earlier.width() << 'x' << earlier.height() << ')';
            else
                out << "  " << n << " pixels differ";
            differ += n != 0;
        }
        out << '\n';
    }
    return differ ? 1 : 0;
}
