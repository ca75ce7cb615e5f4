#pragma once
// Another program holding the database file: BEGIN EXCLUSIVE on a connection
// of its own in this process, or in a second process (the sqlite3 shell,
// which says when it holds the lock), until release() or the end of the
// object. Neither waits for locks itself. On the server ledger: another
// session that holds every table locked.
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <memory>

class FileHold {
public:
    enum class By { Connection, Process };
    explicit FileHold(const QString& dbPath, By by = By::Connection);
    ~FileHold();
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    // Whether the exclusive lock is held (a reader of the file is refused).
    bool isHeld() const { return m_held; }
    void release();

private:
    QString m_path;
    QString m_connection;
    std::unique_ptr<QProcess> m_process;
    bool m_held = false;
};

// Waits until a child process writes the line word on its output: the other
// program says so once its lock is taken, which no probe from here can miss
// however slowly it gets there. The time allowed is generous, for a loaded
// machine. False when the process ends first, fails to say it or runs out of
// time; *why then holds the reason and the process's error output.
bool WaitForWord(QProcess& process, const QByteArray& word, int timeoutMs, QString* why);
// The time the other program is given to take its lock.
constexpr int kLockTakenTimeoutMs = 120000;

// Whether a plain reader of the file is refused at once (the file is held).
bool FileIsHeld(const QString& dbPath);
// Whether another process can append to the file at once (its sqlite3 shell
// with no wait); false when our process holds a lock that refuses it.
bool AnotherProcessCanWrite(const QString& dbPath);

// Makes the wait for a lock short while it lives (the program waits seconds).
class ShortStoreWait {
public:
    explicit ShortStoreWait(int ms = 300);
    ~ShortStoreWait();
    ShortStoreWait(const ShortStoreWait&) = delete;
    ShortStoreWait& operator=(const ShortStoreWait&) = delete;

private:
    int m_saved;
};
