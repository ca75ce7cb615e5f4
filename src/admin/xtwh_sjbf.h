#pragma once
// Database backup (系统管理——【数据备份】): copies clgl.mdb into the folder
// chosen in Dir1 under the name BackupFileName(Today()) (with the time of day
// when the operator keeps an earlier backup of the day beside it). Frame1
// holds the automatic backups' settings (Backup.h), which only an
// administrator changes.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ChildForm.h"

class xtwh_sjbf : public ChildForm {
    Q_OBJECT
public:
    explicit xtwh_sjbf(QWidget* parent = nullptr);

    void load() override;

    // The folder of Dir1: the target of the copy.
    QString folder() const { return m_folder; }
    // Dir1 moves to a folder (as opening it in the list does); File1 follows.
    // False, and nothing changes, when it is not a readable folder.
    bool setFolder(const QString& path);

    QComboBox* Drive1;
    QListWidget* Dir1;
    QListWidget* File1;
    QLineEdit* Text1;
    QPushButton* Command1;
    QPushButton* Command2;
    QGroupBox* Frame1;       // 自动备份
    QLineEdit* Text2;        // the automatic backups' folder
    QPushButton* Command3;   // the folder of Dir1 becomes it
    QLineEdit* Text3;        // how many to keep
    QPushButton* Command4;   // 保存设置
    QPushButton* Command5;   // 停止自动备份

private:
    void fillDrives();
    void selectDriveOf(const QString& path);
    void fillFolders();
    void fillFiles();

    void Drive1_Change(int index);
    void Dir1_Change(QListWidgetItem* item);
    void File1_Click(QListWidgetItem* item);
    void Command1_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void showAutoBackupSettings();

    QString m_folder;
    QStringList m_drives;   // as ListDrives gave them when the window opened
    int m_driveIndex = -1;
};
