/*
 * Registers two Qt resource bundles on the first call; the static's initialiser runs only once.
 */
#include "ShellResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE has to be used outside any namespace.
static void initShellQrc()
{
    Q_INIT_RESOURCE(shell);
    Q_INIT_RESOURCE(help);
}

void InitShellResources()
{
    static const bool done = (initShellQrc(), true);
    Q_UNUSED(done);
}
