#include "AdminWindows.h"

#include "Navigation.h"

void RegisterAdminWindows()
{
    // Each window of this subsystem: Navigation::instance().registerWindow(WindowId::..., [] { return new ...; });
}
