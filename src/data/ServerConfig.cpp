/*
 * Finds, checks and writes the connection string that leads to the PostgreSQL ledger. ReadConnFile
 * checks who may write the file, strips its comments and joins the remaining lines into one string
 * for ParseConninfo, which has libpq split it, applies the rules on passwords, ports and
 * certificates, then fills in what was left unsaid. Nothing is kept between calls: failures come
 * back as an empty optional or false, with the reason put in *error when the caller passed one.
 * ConninfoAsUser and WriteConnFile work the other way, making a string for another login and
 * storing it, and neither applies ParseConninfo's rules.
 */
#include "ServerConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <libpq-fe.h>

#include "ProgramDir.h"

namespace {

// libpq's value for a key after its defaults: the environment a desk has
// (PGHOST and the like) or its built-in choice.
QString defaultOf(const char* keyword)
{
    // Stays null when libpq has no default for the key or runs out of memory. The text is copied
    // out before PQconninfoFree releases the array that holds it.
    QString value;
    if (PQconninfoOption* defaults = PQconndefaults()) {
        for (PQconninfoOption* o = defaults; o->keyword; ++o)
            if (qstrcmp(o->keyword, keyword) == 0 && o->val)
                value = QString::fromUtf8(o->val);
        PQconninfoFree(defaults);
    }
    return value;
}

// Whether a host of a connection string is this computer: a Unix socket's
// folder (or an abstract socket) or the loopback by name or number.
bool isThisComputer(const QString& host)
{
    const QString h = host.trimmed();
    return h.startsWith(QLatin1Char('/')) || h.startsWith(QLatin1Char('@'))
        || h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || h == QLatin1String("127.0.0.1")
        || h == QLatin1String("::1");
}

// libpq tries the hosts of a comma list in turn, so one remote entry makes the whole list remote:
// "localhost,db2" gives false. An empty text gives true, which is why ParseConninfo tests hostaddr
// for emptiness separately.
bool allOnThisComputer(const QString& hosts)
{
    for (const QString& h : hosts.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!isThisComputer(h))
            return false;
    return true;
}

} // namespace

QString ServerConfig::described() const
{
    // The three values go in by a single arg() call, so a "%2" inside a host name is not taken for
    // a placeholder.
    return QStringLiteral("主机 %1，端口 %2，数据库 %3").arg(host, port, dbname);
}

QString ConnFilePath()
{
    return QDir::toNativeSeparators(QDir(ProgramDir()).filePath(QStringLiteral("clgl.conn")));
}

// Only existence counts here; a file that cannot be used is still found, and ReadConnFile gives
// the reason.
bool HasConnFile()
{
    return QFileInfo::exists(ConnFilePath());
}

std::optional<ServerConfig> ParseConninfo(const QString& conninfo, QString* error)
{
    // The database driver hands its options to libpq with every ";" turned
    // into a space: "host=/run;password=x" reaches libpq as two settings. The
    // checks below read the text as libpq will get it, and a ";" is refused,
    // since what libpq got would not be what the file says.
    const QString asUsed = QString(conninfo).replace(QLatin1Char(';'), QLatin1Char(' '));
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(asUsed.toUtf8().constData(), &message);
    // On a parse error libpq allocates the message, which must be released with PQfreemem; without
    // a message it ran out of memory.
    if (!options) {
        if (error)
            *error = QStringLiteral("连接设置无效：%1").arg(message ? QString::fromUtf8(message).trimmed()
                                                                 : QStringLiteral("内存不足"));
        PQfreemem(message);
        return std::nullopt;
    }
    ServerConfig config;
    // The operator's own text is kept, without the defaults found below, so libpq still works
    // those out itself when connecting.
    config.conninfo = conninfo.trimmed();
    // Only the presence of the key is noted, even for an empty password; its value goes nowhere.
    bool password = false;
    QString sslmode, hostaddr, service;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        // PQconninfoParse lists each key it knows and leaves val null for those the string does
        // not set. Defaults are not filled in at this point.
        if (!o->val)
            continue;
        const QString value = QString::fromUtf8(o->val);
        if (qstrcmp(o->keyword, "password") == 0)
            password = true;
        else if (qstrcmp(o->keyword, "host") == 0)
            config.host = value;
        else if (qstrcmp(o->keyword, "hostaddr") == 0)
            hostaddr = value;
        else if (qstrcmp(o->keyword, "service") == 0)
            service = value;
        else if (qstrcmp(o->keyword, "port") == 0)
            config.port = value;
        else if (qstrcmp(o->keyword, "dbname") == 0)
            config.dbname = value;
        else if (qstrcmp(o->keyword, "user") == 0)
            config.user = value;
        else if (qstrcmp(o->keyword, "sslmode") == 0)
            sslmode = value;
    }
    PQconninfoFree(options);
    // libpq reads these only when it connects; a desk is told at once.
    static const QStringList kSslModes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                       QStringLiteral("require"), QStringLiteral("verify-ca"),
                                       QStringLiteral("verify-full")};
    QString bad;
    // An sslmode written as '' is empty but not null, so it is refused here instead of falling
    // back to the default.
    if (!sslmode.isNull() && !kSslModes.contains(sslmode))
        bad = QStringLiteral("sslmode 的值 \"%1\" 不是 %2 之一").arg(sslmode, kSslModes.join(QStringLiteral("、")));
    bool numeric = false;
    // Ports may be a comma list matching the hosts. "5432,5433" passes, "5432,70000" is refused,
    // and an empty entry is skipped because libpq takes its default port there.
    for (const QString& p : config.port.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int n = p.trimmed().toInt(&numeric);
        if (!numeric || n < 1 || n > 65535) {
            bad = QStringLiteral("端口 \"%1\" 不是 1 到 65535 之间的数").arg(config.port);
            break;
        }
    }
    // A password outranks the other faults: when both are present, the operator hears about the
    // password first.
    if (!bad.isEmpty() && !password) {
        if (error)
            *error = QStringLiteral("连接设置无效：") + bad;
        return std::nullopt;
    }
    if (password) {
        if (error)
            *error = QStringLiteral("连接设置里不能写密码（password=）：密码只能放在 PostgreSQL 的密码文件里"
                                    "（~/.pgpass，或用 passfile= 指定的文件）。");
        return std::nullopt;
    }
    // Comes after the password check, so "host=/run;password=x" is reported as a password and not
    // as a semicolon.
    if (conninfo.contains(QLatin1Char(';'))) {
        if (error)
            *error = QStringLiteral(
                "连接设置里不能有分号（;）：数据库驱动会把它换成空格，连接时用的就不是这里写的设置。"
                "各项之间请用空格分开，如 host=服务器 dbname=clgl。");
        return std::nullopt;
    }
    // Must be taken before the defaults fill config.host; afterwards a host from the string could
    // not be told from a default one, and the service rule below depends on that.
    const bool hostGiven = !config.host.isEmpty();
    if (config.host.isEmpty() && !hostaddr.isEmpty())
        config.host = hostaddr;
    // Filled before the certificate rule, so a PGHOST naming another computer is judged like a
    // host written in the file.
    if (config.host.isEmpty())
        config.host = defaultOf("host");
    if (config.host.isEmpty())
        config.host = QStringLiteral("/var/run/postgresql");
    // A server on another computer is reached over the network: without
    // checking its certificate anyone on the way could pose as it. A service
    // name may lead anywhere, so it counts as another computer unless the
    // host is given here.
    if (sslmode.isNull())
        sslmode = defaultOf("sslmode");
    const bool local = allOnThisComputer(config.host) && (hostaddr.isEmpty() || allOnThisComputer(hostaddr))
        && (service.isEmpty() || hostGiven);
    // "require" is not enough here, nor is an unset sslmode whose default does not verify.
    if (!local && sslmode != QLatin1String("verify-full") && sslmode != QLatin1String("verify-ca")) {
        if (error)
            *error = QStringLiteral("数据库服务器 %1 不在这台电脑上，连接时必须验证服务器的证书：请在连接设置里加上 "
                                    "sslmode=verify-full（服务器的根证书放在 ~/.postgresql/root.crt，或用 sslrootcert= "
                                    "指定），或至少 sslmode=verify-ca。")
                         .arg(service.isEmpty() || hostGiven ? config.host : QStringLiteral("service=") + service);
        return std::nullopt;
    }
    if (config.port.isEmpty())
        config.port = defaultOf("port");
    if (config.user.isEmpty())
        config.user = defaultOf("user");
    if (config.dbname.isEmpty())
        config.dbname = defaultOf("dbname");
    // As in libpq, a database that is not named takes the user's name, so the user has to be
    // settled first.
    if (config.dbname.isEmpty())
        config.dbname = config.user;
    return config;
}

std::optional<ServerConfig> ReadConnFile(const QString& path, QString* error)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("连接文件 %1 %2").arg(shown, why);
        return std::nullopt;
    };
    // Checked before the content is read. A missing file shows no permission bits, passes this
    // test and is reported by open() below.
    const QFileInfo info(path);
    // Whoever may change the file chooses the server every desk's payments go to.
    if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        return fail(QStringLiteral("不能使用：除了它的主人，别人也可以改写它。请执行 chmod 600 \"%1\"。").arg(shown));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法读取：") + file.errorString());
    QStringList lines;
    // Settings may stand on several lines: "host=db1", "# desk" and "dbname=clgl" become "host=db1
    // dbname=clgl". Trimming also drops a carriage return. "#" marks a comment only at the start
    // of a line.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1Char('#')))
            lines << t;
    }
    if (lines.isEmpty())
        return fail(QStringLiteral("里没有连接设置。"));
    QString why;
    auto config = ParseConninfo(lines.join(QLatin1Char(' ')), &why);
    if (!config)
        return fail(QStringLiteral("不能使用：") + why);
    return config;
}

QString ConninfoAsUser(const QString& conninfo, const QString& user)
{
    // Backslashes are doubled first; the other way round, the one added before a quote would be
    // doubled too. o'b becomes 'o\'b'.
    auto quoted = [](QString value) {
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        value.replace(QLatin1Char('\''), QLatin1String("\\'"));
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    };
    QStringList parts;
    bool named = false;
    char* message = nullptr;
    if (PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &message)) {
        for (PQconninfoOption* o = options; o->keyword; ++o) {
            // Keys the string does not set are left out, so the desks' libpq still applies its own
            // defaults to them. The pairs follow libpq's order, not the order written.
            if (!o->val)
                continue;
            const bool isUser = qstrcmp(o->keyword, "user") == 0;
            named = named || isUser;
            parts << QString::fromUtf8(o->keyword) + QLatin1Char('=')
                    + quoted(isUser ? user : QString::fromUtf8(o->val));
        }
        PQconninfoFree(options);
    }
    PQfreemem(message);
    if (!named)
        parts << QStringLiteral("user=") + quoted(user);
    return parts.join(QLatin1Char(' '));
}

bool WriteConnFile(const QString& path, const QString& conninfo, QString* error)
{
    // Another ledger's file is never replaced.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (error)
            *error = QStringLiteral("连接文件 %1 已经存在，未做任何改动。")
                         .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
        return false;
    }
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // half-written file at path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Narrowed before the first byte is written, so the text is not readable by others in the
    // meantime.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write("# The ledger of this program directory is on this PostgreSQL server.\n");
    file.write(conninfo.trimmed().toUtf8() + "\n");
    // The results of both writes are covered here: commit() fails if an earlier write did.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
