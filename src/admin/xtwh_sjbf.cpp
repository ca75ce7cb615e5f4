#include "xtwh_sjbf.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>

#include "Backup.h"
#include "CenterForm.h"
#include "Clock.h"
#include "ConnString.h"
#include "Drives.h"
#include "Fonts.h"
#include "FormBuilder.h"
#include "Journal.h"
#include "MessageBox.h"
#include "ProgressBox.h"
#include "SharedValues.h"
#include "StoreMessage.h"

namespace {

constexpr int kPathRole = Qt::UserRole;

// The hourglass while the copy runs; the pointer returns to normal on every path.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

using namespace ui;
using enum ui::Style;

constexpr Control kControls[] = {
    {kind::Combo, into<&xtwh_sjbf::Drive1>, "", "", 240, 240, 2880, 315},
    {kind::List, into<&xtwh_sjbf::Dir1>, "", "", 240, 660, 2880, 2580},
    {kind::List, into<&xtwh_sjbf::File1>, "", "", 3240, 240, 2880, 3000},
    {kind::Line, into<&xtwh_sjbf::Text1>, "", "", 240, 3360, 5880, 315},
    {kind::Button, into<&xtwh_sjbf::Command1>, "", "数据备份", 1320, 3840, 1335, 420, CommandButton},
    {kind::Button, into<&xtwh_sjbf::Command2>, "", "关     闭", 3720, 3840, 1335, 420, CommandButton},
    {kind::Frame, into<&xtwh_sjbf::Frame1>, "", "自动备份（退出程序时备份，每天一次）", 240, 4380, 5880, 1320},
    {kind::Label, "Label3", "Frame1", "备份到:", 120, 330, 840, 315, RightAligned, "Text2"},
    {kind::Line, into<&xtwh_sjbf::Text2>, "Frame1", "", 1020, 300, 3120, 315},
    {kind::Button, into<&xtwh_sjbf::Command3>, "Frame1", "用上面的文件夹", 4200, 270, 1560, 375, CommandButton},
    {kind::Label, "Label4", "Frame1", "保留份数:", 120, 810, 840, 315, RightAligned, "Text3"},
    {kind::Line, into<&xtwh_sjbf::Text3>, "Frame1", "", 1020, 780, 600, 315},
    {kind::Button, into<&xtwh_sjbf::Command4>, "Frame1", "保存设置", 2880, 750, 1260, 375, CommandButton},
    {kind::Button, into<&xtwh_sjbf::Command5>, "Frame1", "停止自动备份", 4200, 750, 1560, 375, CommandButton},
};

} // namespace

xtwh_sjbf::xtwh_sjbf(QWidget* parent)
    : ChildForm(WindowId::Backup, parent)
{
    setObjectName(QStringLiteral("xtwh_sjbf"));
    setWindowTitle(QStringLiteral("系统管理——【数据备份】"));
    setFont(SongTi(9));
    setFormSize(6360, 5880);

    Build(this, kControls);

    connect(Drive1, &QComboBox::currentIndexChanged, this, &xtwh_sjbf::Drive1_Change);
    // Opening a folder (double click or Enter) makes it the folder of Dir1.
    connect(Dir1, &QListWidget::itemActivated, this, &xtwh_sjbf::Dir1_Change);
    connect(File1, &QListWidget::itemClicked, this, &xtwh_sjbf::File1_Click);
    connect(File1, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> picked = File1->selectedItems();
        if (!picked.isEmpty())
            File1_Click(picked.first());
    });
    connect(Command1, &QPushButton::clicked, this, &xtwh_sjbf::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &ChildForm::closeAndShowDashboard);
    connect(Command3, &QPushButton::clicked, this, &xtwh_sjbf::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &xtwh_sjbf::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &xtwh_sjbf::Command5_Click);
    Text2->setReadOnly(true);
    Text3->setMaxLength(3);

    // The lists start at the program's current drive and folder.
    fillDrives();
    if (!setFolder(QDir::currentPath()))
        setFolder(QDir::rootPath());
}

void xtwh_sjbf::load()
{
    CenterForm(this);
    showAutoBackupSettings();
}

void xtwh_sjbf::showAutoBackupSettings()
{
    const AutoBackupSettings settings = ReadAutoBackupSettings();
    Text2->setText(shown(settings.folder));
    Text3->setText(QString::number(settings.count));
    // Only an administrator sets where and how many; everyone sees it.
    const bool admin = UserRole != QStringLiteral("2");
    for (QWidget* w : {static_cast<QWidget*>(Text3), static_cast<QWidget*>(Command3), static_cast<QWidget*>(Command4),
                       static_cast<QWidget*>(Command5)})
        w->setEnabled(admin);
}

void xtwh_sjbf::Command3_Click()
{
    Text2->setText(shown(m_folder));
}

void xtwh_sjbf::Command4_Click()
{
    const QString folder = QDir::fromNativeSeparators(Text2->text().trimmed());
    if (folder.isEmpty()) {
        ShowMessage(QStringLiteral("请先在上面的列表中选好文件夹，再点击“用上面的文件夹”。"), SystemTitle(),
                    MsgButtons::Ok, MsgIcon::Warning, this);
        Command3->setFocus();
        return;
    }
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable()) {
        ShowMessage(QStringLiteral("文件夹 %1 不存在或不能写入，不能用来自动备份。").arg(shown(folder)), SystemTitle(),
                    MsgButtons::Ok, MsgIcon::Warning, this);
        return;
    }
    bool ok = false;
    const int count = Text3->text().trimmed().toInt(&ok);
    if (!ok || count < 1 || count > kMaxAutoBackupCount) {
        ShowMessage(QStringLiteral("保留份数应当是1到%1之间的整数。").arg(kMaxAutoBackupCount), SystemTitle(),
                    MsgButtons::Ok, MsgIcon::Warning, this);
        Text3->setFocus();
        Text3->selectAll();
        return;
    }
    QString error;
    if (!WriteAutoBackupSettings({QDir::cleanPath(info.absoluteFilePath()), count}, &error)) {
        ShowMessage(error, SystemTitle(), MsgButtons::Ok, MsgIcon::Warning, this);
        return;
    }
    showAutoBackupSettings();
    ShowMessage(QStringLiteral("已设置自动备份：每天第一次退出程序时备份到 %1，保留最近的%2份自动备份。")
                    .arg(Text2->text())
                    .arg(count),
                SystemTitle(), MsgButtons::Ok, MsgIcon::None, this);
}

void xtwh_sjbf::Command5_Click()
{
    AutoBackupSettings settings = ReadAutoBackupSettings();
    settings.folder.clear();
    QString error;
    if (!WriteAutoBackupSettings(settings, &error)) {
        ShowMessage(error, SystemTitle(), MsgButtons::Ok, MsgIcon::Warning, this);
        return;
    }
    showAutoBackupSettings();
    ShowMessage(QStringLiteral("已停止自动备份。已有的备份文件都保留着。"), SystemTitle(), MsgButtons::Ok,
                MsgIcon::None, this);
}

void xtwh_sjbf::fillDrives()
{
    const QSignalBlocker block(Drive1);
    Drive1->clear();
    m_drives = ListDrives();
    for (const QString& root : m_drives)
        Drive1->addItem(shown(root), root);
    Drive1->setCurrentIndex(-1);
    m_driveIndex = -1;
}

void xtwh_sjbf::selectDriveOf(const QString& path)
{
    // A folder that no listed drive holds (a mount table without it) is on
    // the root of its own path, which joins the list.
    const QString root = DriveOf(path, m_drives);
    int index = Drive1->findData(root);
    const QSignalBlocker block(Drive1);
    if (index < 0) {
        Drive1->addItem(shown(root), root);
        index = Drive1->count() - 1;
    }
    Drive1->setCurrentIndex(index);
    m_driveIndex = index;
}

bool xtwh_sjbf::setFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir() || !info.isReadable())
        return false;
    m_folder = QDir::cleanPath(info.absoluteFilePath());
    selectDriveOf(m_folder);
    fillFolders();
    fillFiles();
    return true;
}

void xtwh_sjbf::fillFolders()
{
    // The way down from the drive's root to the folder, then its sub-folders,
    // each indented one step further.
    static const QFileIconProvider icons;
    Dir1->clear();
    QStringList chain;
    for (QDir d(m_folder);; ) {
        chain.prepend(d.absolutePath());
        if (d.isRoot() || !d.cdUp())
            break;
    }
    int depth = 0;
    QListWidgetItem* current = nullptr;
    for (const QString& p : chain) {
        const QString name = QDir(p).isRoot() ? shown(p) : QFileInfo(p).fileName();
        auto* item = new QListWidgetItem(icons.icon(QFileIconProvider::Folder),
                                         QString(depth * 2, QLatin1Char(' ')) + name, Dir1);
        item->setData(kPathRole, p);
        current = item;
        ++depth;
    }
    if (current) {
        QFont bold = current->font();
        bold.setBold(true);
        current->setFont(bold);
    }
    const QFileInfoList subs = QDir(m_folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                            QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& sub : subs) {
        auto* item = new QListWidgetItem(icons.icon(QFileIconProvider::Folder),
                                         QString(depth * 2, QLatin1Char(' ')) + sub.fileName(), Dir1);
        item->setData(kPathRole, sub.absoluteFilePath());
    }
    if (current)
        Dir1->setCurrentItem(current);
}

void xtwh_sjbf::fillFiles()
{
    const QSignalBlocker block(File1);
    File1->clear();
    // Name filters of QDir ignore the letter case: a.MDB, b.mdb and c.Mdb alike.
    // The server ledger's backups (*.dump) stand beside the file's.
    const QStringList names = QDir(m_folder).entryList({QStringLiteral("*.MDB"), QStringLiteral("*.dump")}, QDir::Files,
                                                       QDir::Name | QDir::IgnoreCase);
    File1->addItems(names);
}

void xtwh_sjbf::Drive1_Change(int index)
{
    // A drive is ready when its root can be opened as a folder.
    const QString root = Drive1->itemData(index).toString();
    if (root.isEmpty() || !setFolder(root)) {
        ShowMessage(QStringLiteral("驱动器 %1 未准备好。").arg(shown(root)), SystemTitle(), MsgButtons::Ok,
                    MsgIcon::Warning, this);
        const QSignalBlocker block(Drive1);
        Drive1->setCurrentIndex(m_driveIndex);
        return;
    }
    m_driveIndex = Drive1->currentIndex();
}

void xtwh_sjbf::Dir1_Change(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString path = item->data(kPathRole).toString();
    if (!setFolder(path)) {
        ShowMessage(QStringLiteral("无法打开文件夹 %1。").arg(shown(path)), SystemTitle(), MsgButtons::Ok,
                    MsgIcon::Warning, this);
        // The folder may be gone: show the list as it now is.
        setFolder(m_folder);
    }
}

void xtwh_sjbf::File1_Click(QListWidgetItem* item)
{
    if (item)
        Text1->setText(shown(QDir(m_folder).filePath(item->text())));
}

void xtwh_sjbf::Command1_Click()
{
    // Where the copy goes and what it is called depend on Dir1 and today only,
    // never on Text1 or File1.
    const QString target = m_folder;
    QString fileName = BackupFileName(Today());
    // A backup of today is already there (an earlier one of the same day):
    // it is replaced only when the operator says so; otherwise both may be
    // kept, the new one with the time of day in its name.
    if (QFileInfo(QDir(target).filePath(fileName)).isFile()) {
        const MsgResult answer
            = ShowMessage(QStringLiteral("文件夹 %1 中已有今天的备份 %2。\n要用这次备份替换它吗？").arg(shown(target), fileName),
                          SystemTitle(), MsgButtons::OkCancel, MsgIcon::Question, this);
        if (answer != MsgResult::Ok) {
            const QString beside = BackupFileName(Today(), Now().time());
            const MsgResult both = ShowMessage(
                QStringLiteral("要保留原来的备份 %1，另外建立一个带时间的备份 %2 吗？").arg(fileName, beside),
                SystemTitle(), MsgButtons::YesNo, MsgIcon::Question, this);
            if (both != MsgResult::Ok)
                return;
            fileName = beside;
        }
    }
    const QString copy = shown(QFileInfo(QDir(target).filePath(fileName)).absoluteFilePath());
    QString reason;
    bool ok = false;
    bool cancelled = false;
    {
        WaitCursor wait;
        ProgressBox box(this, QStringLiteral("正在备份数据库…"), 0, true);
        box.countInBytes();
        ok = BackupDatabase(DatabasePath(), target, fileName, &reason, box.callback(), &cancelled);
    }
    // Stopped by the operator: nothing has changed, and he knows why.
    if (cancelled)
        return;
    if (!ok) {
        ShowMessage(QStringLiteral("数据备份失败，不能在文件夹 %1 中建立备份。\n原因：%2").arg(shown(target), reason),
                    SystemTitle(), MsgButtons::Ok, MsgIcon::Warning, this);
        return;
    }
    fillFiles();
    // The copy is in place before its journal row can say so. A row that
    // cannot be written leaves the copy (it is a good backup), and the
    // operator learns that the journal does not know of it.
    StoreError error;
    if (!Journal::Record({JournalAction::BackupMade, QString(), -1, QString(),
                          Journal::ValuesText({{QStringLiteral("文件"), copy}})},
                         &error)) {
        ShowStoreFailure(error, StoreAccess::Read, SystemTitle(), this,
                         QStringLiteral("数据已备份到 %1，但这次备份无法记入操作日志：").arg(copy));
        return;
    }
    // Where the copy went, so that it can be found again.
    ShowMessage(QStringLiteral("数据已备份完毕。\n备份文件：%1").arg(copy), SystemTitle(), MsgButtons::Ok, MsgIcon::None,
                this);
}
