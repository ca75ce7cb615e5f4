/*
 * Binds three window ids to factories that capture nothing, each allocating a new window whenever
 * it is called.
 */
#include "AdminWindows.h"

#include "Form1.h"
#include "Navigation.h"
#include "xtwh_jbjs.h"
#include "xtwh_sjbf.h"

void RegisterAdminWindows()
{
    Navigation::instance().registerWindow(WindowId::Operators, [] { return new Form1; });
    Navigation::instance().registerWindow(WindowId::Backup, [] { return new xtwh_sjbf; });
    Navigation::instance().registerWindow(WindowId::Settlement, [] { return new xtwh_jbjs; });
}
