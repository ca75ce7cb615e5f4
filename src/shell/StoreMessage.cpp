#include "StoreMessage.h"

#include "MessageBox.h"

void ShowStoreFailure(const StoreError& error, StoreAccess access, const QString& title, QWidget* parent,
                      const QString& lead)
{
    ShowMessage(lead + StoreFailureText(error, access), title, MsgButtons::Ok, MsgIcon::Warning, parent);
}
