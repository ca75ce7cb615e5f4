/*
 * Keeps the one registered receipt function in memory and this computer's printing choice in an
 * ini file.
 */
#include "TillReceipt.h"

#include <QDir>
#include <QSettings>

#include "ProgramDir.h"

namespace {

// The local static is built on first use, whatever the order of start-up.
TillReceiptFn& Registered()
{
    static TillReceiptFn fn;
    return fn;
}

const QString kKey = QStringLiteral("till/printReceiptAtOnce");

QSettings ComputerSettings()
{
    return QSettings(QDir(ProgramDir()).filePath(QStringLiteral("tavrisk.ini")), QSettings::IniFormat);
}

} // namespace

void SetTillReceipt(TillReceiptFn fn)
{
    Registered() = std::move(fn);
}

bool GiveTillReceipt(qint64 paymentKey, bool straightToPrinter)
{
    // Calling an empty std::function would throw, hence the test first.
    return Registered() && Registered()(paymentKey, straightToPrinter);
}

bool PrintsReceiptAtOnce()
{
    return ComputerSettings().value(kKey, false).toBool();
}

void SetPrintsReceiptAtOnce(bool on)
{
    QSettings settings = ComputerSettings();
    settings.setValue(kKey, on);
    settings.sync();
}
