#include "RegistryWindows.h"

#include "Navigation.h"

void RegisterRegistryWindows()
{
    // Each window of this subsystem: Navigation::instance().registerWindow(WindowId::..., [] { return new ...; });
}
