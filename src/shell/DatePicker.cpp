#include "DatePicker.h"

#include <QDateEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

// After a click or on entering the field, typing starts at the year: the
// field itself puts the cursor in the part under the mouse first, so the
// year is chosen once it has done so.
class YearFirst : public QObject {
public:
    explicit YearFirst(QDateEdit* picker) : QObject(picker), m_picker(picker) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return separatorAtSectionStart(static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            QTimer::singleShot(0, this, [p = m_picker] {
                if (p)
                    p->setSelectedSection(QDateTimeEdit::YearSection);
            });
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The field moves on by itself once a year or month is complete: a "-"
    // typed after it ("2006-3-31") would skip the next part, so it is taken
    // as already done.
    bool separatorAtSectionStart(const QKeyEvent* key) const
    {
        const QString typed = key->text();
        if (!m_picker || typed.size() != 1 || !QStringLiteral("-/.").contains(typed))
            return false;
        const QLineEdit* line = m_picker->findChild<QLineEdit*>();
        if (!line)
            return false;
        const int at = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        return at > 0 && line->text().at(at - 1) == u'-';
    }

    QPointer<QDateEdit> m_picker;
};

} // namespace

void TypeDatesYearFirst(QDateEdit* picker)
{
    picker->setDisplayFormat(QStringLiteral("yyyy-M-d"));
    auto* filter = new YearFirst(picker);
    picker->installEventFilter(filter);
    if (QLineEdit* edit = picker->findChild<QLineEdit*>())
        edit->installEventFilter(filter);
}
