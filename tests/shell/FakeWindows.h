#pragma once
// Small stand-ins for the windows of the other subsystems: a text field, a
// count of loads, and whether the dashboard was showing when it loaded.
#include <QLineEdit>
#include <QVBoxLayout>

#include "ChildForm.h"
#include "Navigation.h"

class FakeForm : public ChildForm {
public:
    FakeForm(WindowId id, int* loads, bool* dashboardAtLoad)
        : ChildForm(id), m_loads(loads), m_dashboardAtLoad(dashboardAtLoad)
    {
        setObjectName(QStringLiteral("fake%1").arg(int(id)));
        setFormSize(4000, 2000);
        Text1 = new QLineEdit(this);
        Text1->setObjectName(QStringLiteral("Text1"));
        Text1->setGeometry(10, 10, 150, 24);
    }
    void load() override
    {
        ++*m_loads;
        *m_dashboardAtLoad = Navigation::instance().isShown(WindowId::Dashboard);
        Text1->setFocus();
    }
    QLineEdit* Text1;
    // Whether the window lets itself be left; how often it was asked.
    bool mayLeave = true;
    int leaveAsked = 0;
    bool confirmLeave() override
    {
        ++leaveAsked;
        return mayLeave;
    }

private:
    int* m_loads;
    bool* m_dashboardAtLoad;
};

struct FakeWindows {
    QHash<int, int> loads;
    QHash<int, bool> dashboardAtLoad;
    void registerAll()
    {
        for (WindowId id : {WindowId::Register, WindowId::Amend, WindowId::Payment, WindowId::Query,
                            WindowId::Operators, WindowId::Backup})
            reg(id, Navigation::Placement::Child);
        reg(WindowId::SearchDialog, Navigation::Placement::Side);
    }
    void reg(WindowId id, Navigation::Placement placement)
    {
        loads[int(id)] = 0;
        dashboardAtLoad[int(id)] = false;
        Navigation::instance().registerWindow(
            id, [this, id] { return new FakeForm(id, &loads[int(id)], &dashboardAtLoad[int(id)]); }, placement);
    }
};
