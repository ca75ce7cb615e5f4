#pragma once
// The message box for a read or a write that the store could not do: its
// reason in the operator's words (the database in use by another program, a
// full disk, ...) and, for a write or a removal, that nothing was saved or
// removed. Every window says such a failure through this one function.
#include <QString>

#include "StoreFailure.h"

class QWidget;

// lead, when given, goes before the reason ("查询失败："); what names what
// was not saved ("交费": "本次交费没有保存。").
void ShowStoreFailure(const StoreError& error, StoreAccess access, const QString& title, QWidget* parent = nullptr,
                      const QString& lead = QString(), const QString& what = QString());
