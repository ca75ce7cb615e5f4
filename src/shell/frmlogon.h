#pragma once
// The login window: the first and only window at start. A successful login
// closes it for good and emits loggedIn(); the main window opens on that.
#include <QWidget>

#include "RecordView.h"

class QLabel;
class QLineEdit;
class QPushButton;

class frmlogon : public QWidget {
    Q_OBJECT
public:
    explicit frmlogon(QWidget* parent = nullptr);

    // The window's load step: Data1 on gl, CenterForm, UserRole emptied.
    void load();

    // Wrong passwords in a row after which the program ends.
    static constexpr int kMaxFailedPasswords = 3;
    int failedPasswords() const { return m_failedPasswords; }

    QLabel* Label3;
    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QPushButton* Command1;
    QPushButton* Command2;
    RecordView Data1;

signals:
    void loggedIn();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Command1_Click();
    void Command2_Click();
    void Text1_Enter();
    void Text2_Enter();

    bool lookUp();
    bool checkPassword();
    void admit(const QString& role);
    void login();

    int m_failedPasswords = 0;
    bool m_done = false;
};
