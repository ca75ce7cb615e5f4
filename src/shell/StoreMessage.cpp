/*
 * Puts the lead before the store's failure text and shows both as a warning with an OK button.
 */
#include "StoreMessage.h"

#include "MessageBox.h"

void ShowStoreFailure(const StoreError& error, StoreAccess access, const QString& title, QWidget* parent,
                      const QString& lead, const QString& what)
{
    ShowMessage(lead + StoreFailureText(error, access, what), title, MsgButtons::Ok, MsgIcon::Warning, parent);
}
