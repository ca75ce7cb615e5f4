#include "RegistryForm.h"

#include <QDir>
#include <QLabel>

#include "ConnString.h"
#include "FileDialogs.h"
#include "Fonts.h"
#include "MessageBox.h"
#include "Photo.h"
#include "PictureBox.h"
#include "Twips.h"

QFont RegistryFont()
{
    return SongTi(10.5);
}

void PlaceControl(QWidget* control, const QString& name, int left, int top, int width, int height)
{
    control->setObjectName(name);
    control->setFont(RegistryFont());
    control->setGeometry(TwipsRect(left, top, width, height));
}

QLabel* MakeFieldLabel(QWidget* parent, const QString& name, const QString& text, QWidget* buddy,
                       int left, int top, int width, int height)
{
    auto* label = new QLabel(text, parent);
    PlaceControl(label, name, left, top, width, height);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

QLabel* MakePhotoPlaceholder(PictureBox* box, const QString& name)
{
    auto* label = new QLabel(QStringLiteral("照             片"), box);
    label->setObjectName(name);
    label->setFont(RegistryFont());
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setGeometry(box->rect());
    return label;
}

QString PhotoFilter()
{
    return QtFilterFromPairs(QStringLiteral("文件bmp|*.bmp|文件JPG|*.JPG|文件GIF|*.GIF"));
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
