#include "QueriesWindows.h"

#include "Navigation.h"

void RegisterQueriesWindows()
{
    // Each window of this subsystem: Navigation::instance().registerWindow(WindowId::..., [] { return new ...; });
}
