/*
 * Tells Navigation how to make the Register and Amend windows; none is built here.
 */
#include "RegistryWindows.h"

#include "Navigation.h"
#include "dj_cyrydj.h"
#include "dj_cyryxg.h"

void RegisterRegistryWindows()
{
    Navigation& nav = Navigation::instance();
    nav.registerWindow(WindowId::Register, [] { return new dj_cyrydj; });
    nav.registerWindow(WindowId::Amend, [] { return new dj_cyryxg; });
}
