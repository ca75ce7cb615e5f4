#pragma once
// The about box: a child window with a fixed dialog border at a fixed place in
// the main window's client area. "确定" (Enter, Esc) closes it.
#include "ChildForm.h"

class QFrame;
class QLabel;
class QPushButton;

class frmAbout : public ChildForm {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
    void load() override;

    Qt::WindowFlags frameFlags() const override
    {
        return Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    }

    // "版本 " + major.minor.revision of the program.
    static QString VersionText();

    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QLabel* lblDisclaimer;
    QFrame* Line1;
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;

private:
    void cmdOK_Click();
    void cmdSysInfo_Click();
};
