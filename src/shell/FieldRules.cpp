#include "FieldRules.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTextCursor>
#include <QValidator>

#include "MessageBox.h"

namespace {

// Characters outside printable ASCII (blank to tilde).
qsizetype NotLatinCount(const QString& text)
{
    qsizetype n = 0;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            ++n;
    return n;
}

const char* const kPending = "tavriskRefusalPending";

// The message of a refused edit, shown once the edit is over (the field is in
// the middle of its change while it refuses), one at a time per field, with
// the focus back in the field.
void TellRefused(QWidget* field, const QString& text)
{
    if (field->property(kPending).toBool())
        return;
    field->setProperty(kPending, true);
    QPointer<QWidget> guard(field);
    QMetaObject::invokeMethod(
        field,
        [guard, text] {
            if (!guard)
                return;
            guard->setProperty(kPending, false);
            ShowMessage(text, SystemTitle(), MsgButtons::Ok, MsgIcon::None, guard->window());
            if (guard)
                guard->setFocus();
        },
        Qt::QueuedConnection);
}

// The rules of one line edit, as its validator: an edit that breaks a rule is
// undone by the line edit, which then says inputRejected.
class FieldRule : public QValidator {
public:
    explicit FieldRule(QLineEdit* field)
        : QValidator(field), m_field(field), m_previous(field->text())
    {
        field->setValidator(this);
        connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { m_previous = text; });
        connect(field, &QLineEdit::inputRejected, this, &FieldRule::rejected);
        field->installEventFilter(this);
    }

    static FieldRule* of(QLineEdit* field)
    {
        if (auto* rule = dynamic_cast<FieldRule*>(const_cast<QValidator*>(field->validator())))
            return rule;
        return new FieldRule(field);
    }

    int maxChars = 0;
    bool latinOnly = false;
    QString fieldName;

    State validate(QString& input, int&) const override
    {
        return problem(input).isEmpty() ? Acceptable : Invalid;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_field || !latinOnly)
            return false;
        if (event->type() == QEvent::InputMethodQuery) {
            // A line edit says it takes an input method whatever its
            // attribute says; the platform's input method asks this.
            auto* query = static_cast<QInputMethodQueryEvent*>(event);
            static_cast<QObject*>(m_field)->event(query);
            if (query->queries() & Qt::ImEnabled)
                query->setValue(Qt::ImEnabled, false);
            return true;
        }
        if (event->type() != QEvent::InputMethod)
            return false;
        // An input method that sends anyway: a composition is dropped, and so
        // is the text that ends it (the keys went into the composition, so
        // what it commits is not what was typed: "b2" may give "B" or "不"),
        // as is any commit of more than plain ASCII.
        auto* im = static_cast<QInputMethodEvent*>(event);
        const bool composing = !im->preeditString().isEmpty();
        const bool refused = !im->commitString().isEmpty()
                             && (composing || m_composed || NotLatinCount(im->commitString()) > 0);
        const bool wasComposing = m_composed;
        m_composed = composing;
        if (!composing && !refused && !wasComposing)
            return false;
        if (refused)
            TellRefused(m_field, NotLatinMessage(fieldName));
        event->accept();
        return true;
    }

private:
    // Empty when the text keeps the rules; otherwise the message. Only what
    // an edit adds counts: a text that was already there may stay.
    QString problem(const QString& input) const
    {
        if (latinOnly && NotLatinCount(input) > NotLatinCount(m_previous))
            return NotLatinMessage(fieldName);
        if (maxChars > 0 && input.size() > maxChars && input.size() > m_previous.size())
            return TooLongMessage(fieldName, maxChars);
        return {};
    }

    void rejected()
    {
        // A text the program set is taken whatever the validator says; only
        // the operator's edits are refused.
        if (!m_field->isModified())
            return;
        const QString message = problem(m_field->text());
        if (!message.isEmpty())
            TellRefused(m_field, message);
    }

    QLineEdit* m_field;
    QString m_previous;
    bool m_composed = false;   // an input method's composition was dropped and has not ended
};

} // namespace

QString TooLongMessage(const QString& fieldName, int maxChars)
{
    return QStringLiteral("%1最多只能有%2个字，这次输入或粘贴的内容会超出，没有被接受。请删减后再输入。")
        .arg(fieldName)
        .arg(maxChars);
}

QString NotLatinMessage(const QString& fieldName)
{
    return QStringLiteral("%1只能输入半角的英文字母、数字和符号，刚才输入的内容没有被接受。"
                          "请关闭中文输入法（或切换到半角）后再输入。")
        .arg(fieldName);
}

void LimitLength(QLineEdit* field, int maxChars, const QString& fieldName)
{
    FieldRule* rule = FieldRule::of(field);
    rule->maxChars = maxChars;
    rule->fieldName = fieldName;
}

void SetLatinOnly(QLineEdit* field, bool on, const QString& fieldName)
{
    FieldRule* rule = FieldRule::of(field);
    rule->latinOnly = on;
    rule->fieldName = fieldName;
    field->setInputMethodHints(on ? Qt::ImhLatinOnly : Qt::ImhNone);
    field->setAttribute(Qt::WA_InputMethodEnabled, !on && !field->isReadOnly());
}

LimitedTextEdit::LimitedTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

void LimitedTextEdit::setLimit(int maxChars, const QString& fieldName)
{
    m_maxChars = maxChars;
    m_fieldName = fieldName;
}

bool LimitedTextEdit::fits(const QString& inserted) const
{
    if (m_maxChars <= 0 || inserted.isEmpty())
        return true;
    const QTextCursor cursor = textCursor();
    const qsizetype now = toPlainText().size();
    const qsizetype after = now - (cursor.selectionEnd() - cursor.selectionStart()) + inserted.size();
    return after <= m_maxChars || after <= now;
}

void LimitedTextEdit::refuse()
{
    TellRefused(this, TooLongMessage(m_fieldName, m_maxChars));
}

void LimitedTextEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool typesText = !text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
                           && (text.at(0).isPrint() || event->key() == Qt::Key_Return
                               || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Tab);
    if (typesText && !fits(text)) {
        event->accept();
        refuse();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LimitedTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (!fits(event->commitString())) {
        // The composition ends with nothing committed.
        QInputMethodEvent cleared;
        QPlainTextEdit::inputMethodEvent(&cleared);
        event->accept();
        refuse();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void LimitedTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText() && !fits(source->text())) {
        refuse();
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}
