#include "ShellResources.h"

#include <QtGlobal>

static void initShellQrc()
{
    Q_INIT_RESOURCE(shell);
}

void InitShellResources()
{
    static const bool done = (initShellQrc(), true);
    Q_UNUSED(done);
}
