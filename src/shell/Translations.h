#pragma once
// Qt's own texts (the buttons of the print, file and message dialogs, the
// context menu of text fields) in Chinese, whatever the desk's locale: the
// program's own texts are Chinese everywhere.
void InstallQtChinese();
