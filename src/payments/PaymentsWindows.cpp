/*
 * Ties the payment window's id to a function that creates it.
 */
#include "PaymentsWindows.h"

#include "Navigation.h"
#include "jf_jfdj.h"

void RegisterPaymentsWindows()
{
    Navigation::instance().registerWindow(WindowId::Payment, [] { return new jf_jfdj; });
}
