#include "RegistryForm.h"

#include <QDir>
#include <QLabel>

#include "ConnString.h"
#include "FileDialogs.h"
#include "Fonts.h"
#include "MessageBox.h"
#include "Photo.h"
#include "PictureBox.h"

QFont RegistryFont()
{
    return SongTi(10.5);
}

QString PhotoFilter()
{
    // Every kind of picture first, so that pic/ shows its photos whatever
    // their kind; then the kinds one by one.
    return QStringLiteral("图片文件 (*.bmp *.jpg *.jpeg *.png);;")
        + QtFilterFromPairs(QStringLiteral("文件bmp|*.bmp|文件JPG|*.JPG|文件GIF|*.GIF"));
}

QString ChoosePhoto(QWidget* parent, PictureBox* box, QLabel* placeholder)
{
    placeholder->hide();
    QString chosen = GetOpenFileName(parent, QStringLiteral("打开"), PhotoDirPath(), PhotoFilter());
    // Only the name is kept; the picture always comes from pic/.
    chosen.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString name = chosen.section(QLatin1Char('/'), -1);
    if (!name.isEmpty()) {
        QString tried;
        if (!LoadPhoto(box, placeholder, name, &tried))
            ShowMessage(QStringLiteral("无法载入照片：%1").arg(QDir::toNativeSeparators(tried)), SystemTitle(),
                        MsgButtons::Ok, MsgIcon::Warning, parent);
    }
    return name;
}
