#include "RegistryForm.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ConnString.h"
#include "FileDialogs.h"
#include "Fonts.h"
#include "Keys.h"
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

RegistryFrames MakeRegistryFrames(QWidget* form, const QString& fieldsTitle, int fieldsHeight)
{
    constexpr int left = 120, top = 60, width = 8460, gap = 60, operationsHeight = 1200;
    auto* fields = new QGroupBox(fieldsTitle, form);
    PlaceControl(fields, QStringLiteral("Frame1"), left, top, width, fieldsHeight);
    auto* operations = new QGroupBox(QStringLiteral("操  作"), form);
    PlaceControl(operations, QStringLiteral("Frame2"), left, top + fieldsHeight + gap, width, operationsHeight);
    return {fields, operations};
}

namespace {

constexpr int kLabelWidth = 960, kRowStep = 480, kGridTop = 360;
constexpr int kLeftLabel = 180, kLeftField = 1200, kRightLabel = 3420, kRightField = 4440;
constexpr int kColumnWidth = 2100, kWideWidth = 7080;

struct GridCell {
    int labelLeft;
    int fieldLeft;
    int fieldWidth;
};

GridCell CellOf(GridColumn column)
{
    if (column == GridColumn::Right)
        return {kRightLabel, kRightField, kColumnWidth};
    return {kLeftLabel, kLeftField, column == GridColumn::Wide ? kWideWidth : kColumnWidth};
}

int GridRowTop(int row)
{
    return kGridTop + row * kRowStep;
}

} // namespace

void PlaceInGrid(QWidget* control, const QString& name, GridColumn column, int row, int height)
{
    const GridCell cell = CellOf(column);
    PlaceControl(control, name, cell.fieldLeft, GridRowTop(row), cell.fieldWidth, height);
}

QLineEdit* MakeGridLine(QWidget* frame, const QString& name, GridColumn column, int row)
{
    auto* line = new QLineEdit(frame);
    PlaceInGrid(line, name, column, row);
    return line;
}

QLabel* MakeGridLabel(QWidget* frame, const QString& name, const QString& text, QWidget* buddy,
                      GridColumn column, int row)
{
    auto* label = new QLabel(text, frame);
    PlaceControl(label, name, CellOf(column).labelLeft, GridRowTop(row), kLabelWidth, kGridFieldHeight);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

PhotoBox MakePhotoBox(QWidget* frame)
{
    auto* box = new PictureBox(frame);
    PlaceControl(box, QStringLiteral("Image1"), 6780, 300, 1500, 1860);
    auto* placeholder = new QLabel(QStringLiteral("照             片"), box);
    placeholder->setObjectName(QStringLiteral("Label11"));
    placeholder->setFont(RegistryFont());
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder->setGeometry(box->rect());
    return {box, placeholder};
}

std::array<QPushButton*, 4> MakeOperationButtons(QGroupBox* frame, const std::array<QString, 4>& captions)
{
    constexpr int lefts[] = {480, 2460, 4440, 6420};
    std::array<QPushButton*, 4> buttons {};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto* b = new QPushButton(captions[i], frame);
        PlaceControl(b, QStringLiteral("Command%1").arg(i + 1), lefts[i], 420, 1560, 480);
        b->setAutoDefault(false);
        buttons[i] = b;
    }
    QPushButton* third = buttons[2];
    OnEnter(buttons[1], [third] { third->setFocus(); });
    PressOnEnter(buttons[0]);
    PressOnEnter(buttons[2]);
    PressOnEnter(buttons[3]);
    return buttons;
}

void ChainTabOrder(std::initializer_list<QWidget*> widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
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
