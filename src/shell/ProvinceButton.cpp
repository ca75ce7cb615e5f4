/*
 * Opens a popup grid of single characters and inserts the chosen one into a line edit. A click
 * leads to showPicker, a grid button to choose, which closes the grid before it gives the field
 * the focus and the text. m_picker ties the two together: while it is set no second grid opens,
 * and the grid's destruction clears it, also after Escape or a click elsewhere.
 */
#include "ProvinceButton.h"

#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>

#include "Fonts.h"

namespace {
constexpr int kColumns = 8;
}

QString ProvinceAbbreviations()
{
    return QStringLiteral("京津沪渝冀豫云辽黑湘皖鲁新苏浙赣鄂桂甘晋蒙陕吉闽贵粤青藏川宁琼");
}

ProvinceButton::ProvinceButton(QWidget* parent)
    : QToolButton(parent)
{
    setText(QStringLiteral("省"));
    setToolTip(QStringLiteral("选择省份简称，插入到牌证号的光标处"));
    // The licence box keeps the focus and its cursor: the character goes
    // where the operator left off, and Enter goes on from the box.
    setFocusPolicy(Qt::NoFocus);
    setFont(SongTi(9));
    connect(this, &QToolButton::clicked, this, &ProvinceButton::showPicker);
}

void ProvinceButton::setField(QLineEdit* field)
{
    m_field = field;
}

void ProvinceButton::showPicker()
{
    if (m_picker)
        return;
    auto* grid = new QFrame(this, Qt::Popup);
    grid->setObjectName(QStringLiteral("ProvincePicker"));
    grid->setAttribute(Qt::WA_DeleteOnClose);
    grid->setFrameShape(QFrame::Box);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    const QString all = ProvinceAbbreviations();
    for (int i = 0; i < all.size(); ++i) {
        const QString abbreviation = all.mid(i, 1);
        auto* b = new QToolButton(grid);
        b->setObjectName(abbreviation);
        b->setText(abbreviation);
        b->setFont(SongTi(12));
        b->setAutoRaise(true);
        b->setFixedSize(b->sizeHint().expandedTo(QSize(28, 28)));
        connect(b, &QToolButton::clicked, this, [this, abbreviation] { choose(abbreviation); });
        // Filled row by row: index 8 (黑) starts the second row, and index 30 (琼) lands in row 3,
        // column 6.
        layout->addWidget(b, i / kColumns, i % kColumns);
    }
    m_picker = grid;
    QPointer<ProvinceButton> self(this);
    // The grid is the button's child and may die during the button's own destruction, so self is
    // checked first.
    connect(grid, &QObject::destroyed, this, [self] {
        if (self)
            self->m_picker = nullptr;
    });
    grid->adjustSize();
    grid->move(mapToGlobal(QPoint(0, height())));
    grid->show();
}

void ProvinceButton::choose(const QString& abbreviation)
{
    if (m_picker) {
        // Deletion on close is deferred, so the grid button whose click is still running here, and
        // the text it passed, stay valid.
        m_picker->close();
        m_picker = nullptr;
    }
    if (!m_field || !m_field->isEnabled() || m_field->isReadOnly())
        return;
    // This focus reason leaves cursor and selection alone; a Tab reason would select the whole
    // text, and insert replaces a selection.
    m_field->setFocus(Qt::OtherFocusReason);
    // An edit like typing: the box's rules and change handlers see it.
    m_field->insert(abbreviation);
}
