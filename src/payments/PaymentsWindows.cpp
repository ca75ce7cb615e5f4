#include "PaymentsWindows.h"

#include "Navigation.h"

void RegisterPaymentsWindows()
{
    // Each window of this subsystem: Navigation::instance().registerWindow(WindowId::..., [] { return new ...; });
}
