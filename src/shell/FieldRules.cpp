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

// Line breaks, tabs and other characters that show nothing in a line.
qsizetype ControlCount(const QString& text)
{
    qsizetype n = 0;
    for (QChar c : text)
        if (!c.isPrint())
            ++n;
    return n;
}

// Characters other than the digits and X of an identity number.
qsizetype NotIdentityCount(const QString& text)
{
    qsizetype n = 0;
    for (QChar c : text)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('X'))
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
    FieldChars chars = FieldChars::Any;
    QString fieldName;

    State validate(QString& input, int&) const override
    {
        // Only the operator's edits are made half-width: a text the program
        // set (a stored row) is shown as it is.
        if (m_field->isModified())
            input = normalised(input);
        return problem(input).isEmpty() ? Acceptable : Invalid;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_field || chars == FieldChars::Any)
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
        // A plain commit without a composition (a character chosen on a
        // screen keyboard) is an edit like typing: the rules below take it
        // or refuse it.
        auto* im = static_cast<QInputMethodEvent*>(event);
        const bool composing = !im->preeditString().isEmpty();
        const bool fromComposition = !im->commitString().isEmpty() && (composing || m_composed);
        const bool refused = fromComposition
                             || (chars == FieldChars::Latin && NotLatinCount(HalfWidth(im->commitString())) > 0);
        const bool wasComposing = m_composed;
        m_composed = composing;
        if (!composing && !refused && !wasComposing)
            return false;
        if (refused)
            TellRefused(m_field, chars == FieldChars::Licence && fromComposition ? LicenceInputMethodMessage(fieldName)
                                                                                  : charsMessage());
        event->accept();
        return true;
    }

private:
    // Empty when the text keeps the rules; otherwise the message. Only what
    // an edit adds counts: a text that was already there may stay.
    QString problem(const QString& input) const
    {
        switch (chars) {
        case FieldChars::Any: break;
        case FieldChars::Latin:
            if (NotLatinCount(input) > NotLatinCount(m_previous))
                return charsMessage();
            break;
        case FieldChars::Licence:
            if (ControlCount(input) > ControlCount(m_previous))
                return charsMessage();
            break;
        case FieldChars::IdentityNumber:
            if (NotIdentityCount(input) > NotIdentityCount(m_previous)
                || (input.size() > kIdentityNumberChars && input.size() > m_previous.size()))
                return charsMessage();
            break;
        }
        if (maxChars > 0 && input.size() > maxChars && input.size() > m_previous.size())
            return TooLongMessage(fieldName, maxChars);
        return {};
    }

    QString charsMessage() const
    {
        switch (chars) {
        case FieldChars::Licence: return LicenceControlMessage(fieldName);
        case FieldChars::IdentityNumber: return IdentityNumberMessage(fieldName);
        default: return NotLatinMessage(fieldName);
        }
    }

    QString normalised(const QString& input) const
    {
        if (chars == FieldChars::Any)
            return input;
        QString text = HalfWidth(input);
        if (chars == FieldChars::IdentityNumber)
            text.replace(QLatin1Char('x'), QLatin1Char('X'));
        return text;
    }

    void rejected()
    {
        // A text the program set is taken whatever the validator says; only
        // the operator's edits are refused.
        if (!m_field->isModified())
            return;
        const QString message = problem(normalised(m_field->text()));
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

QString LicenceInputMethodMessage(const QString& fieldName)
{
    return QStringLiteral("%1不用中文输入法，输入法送来的内容没有被接受。省份简称（如“京”）请点击%1旁的按钮选择，"
                          "或直接粘贴；字母和数字直接输入。")
        .arg(fieldName);
}

QString LicenceControlMessage(const QString& fieldName)
{
    return QStringLiteral("%1中不能有换行符或制表符，刚才输入或粘贴的内容没有被接受。").arg(fieldName);
}

QString IdentityNumberMessage(const QString& fieldName)
{
    return QStringLiteral("%1只能输入数字和X，最多%2位，刚才输入或粘贴的内容没有被接受。")
        .arg(fieldName)
        .arg(kIdentityNumberChars);
}

QString HalfWidth(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(c.unicode() - 0xFF01 + 0x21);
        else if (c.unicode() == 0x3000)
            c = QLatin1Char(' ');
    }
    return out;
}

void SetFieldChars(QLineEdit* field, FieldChars chars, const QString& fieldName)
{
    FieldRule* rule = FieldRule::of(field);
    rule->chars = chars;
    rule->fieldName = fieldName;
    const bool any = chars == FieldChars::Any;
    field->setInputMethodHints(any ? Qt::ImhNone
                                   : chars == FieldChars::IdentityNumber ? Qt::ImhLatinOnly | Qt::ImhPreferNumbers
                                                                          : Qt::ImhLatinOnly);
    field->setAttribute(Qt::WA_InputMethodEnabled, any && !field->isReadOnly());
}

void SetLatinOnly(QLineEdit* field, bool on, const QString& fieldName)
{
    SetFieldChars(field, on ? FieldChars::Latin : FieldChars::Any, fieldName);
}

QString TypedLicence(QLineEdit* box)
{
    const QString licence = box->text().trimmed();
    if (licence != box->text())
        box->setText(licence);
    return licence;
}

FieldChars FieldCharsOf(const QLineEdit* field)
{
    if (auto* rule = dynamic_cast<const FieldRule*>(field->validator()))
        return rule->chars;
    return FieldChars::Any;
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
