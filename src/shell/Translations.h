#pragma once
// Qt's own texts (the buttons of the print, file and message dialogs, the
// context menu of text fields) in Chinese, whatever the desk's locale: the
// program's own texts are Chinese everywhere. For the same reason a desk whose
// locale is not a Chinese one writes dates and numbers as Chinese (China)
// does (the long date of the reports: 2006年11月10日星期五); a Chinese locale
// of the desk's own is kept.
void InstallQtChinese();
