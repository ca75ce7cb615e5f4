#pragma once
// The about box's "系统信息(&S)...": what the program is and what it works on,
// for the operator to read out when he asks for help: the program's version,
// the ledger (the file's full path, or the server's host, port and database
// as clgl.conn names them; never a password, which that file never holds)
// and the ledger's schema version beside the latest this program knows.
#include <QString>

class QWidget;

QString SystemInformationText();
// The text in a message box titled "系统信息".
void ShowSystemInformation(QWidget* parent);
