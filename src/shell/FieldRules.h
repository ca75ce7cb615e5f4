#pragma once
// Rules a text field keeps whichever way text reaches it: typed, pasted,
// dropped, or committed by an input method. A field takes at most what its
// column holds, and the fields of licences, dates, amounts, fee kinds and
// telephone numbers take plain ASCII whatever input method is on. What a rule
// refuses is refused whole (a paste is never cut to fit) and a message names
// the field and what it takes; a text the program itself puts into the field
// (a row read from the file) is kept as it is.
#include <QPlainTextEdit>
#include <QString>

class QLineEdit;

inline constexpr int kTextColumnChars = 255;   // the text columns of cyry, sf and gl
inline constexpr int kRemarksChars = 2000;     // 备注, which may span several lines

// The field takes at most maxChars characters. An edit that would make it
// longer than that (and longer than it is) is refused with a message; a longer
// text from an old row can still be shortened.
void LimitLength(QLineEdit* field, int maxChars, const QString& fieldName);

// On: letters, digits, punctuation and blanks of ASCII only. The field asks
// for no input method (Latin-only hint, input method off); a composition that
// arrives anyway is dropped, and a committed, typed or pasted text with any
// other character is refused with a message. Off: any text, input method on
// (the search dialog's box, switched between licence and name).
void SetLatinOnly(QLineEdit* field, bool on, const QString& fieldName);

// The messages (title "Tavrisk").
QString TooLongMessage(const QString& fieldName, int maxChars);
QString NotLatinMessage(const QString& fieldName);

// A multi-line field with a length limit kept as LimitLength keeps it: typing,
// pasting, dropping and input-method commits that would go over are refused
// whole, with TooLongMessage. The input method stays on.
class LimitedTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LimitedTextEdit(QWidget* parent = nullptr);
    void setLimit(int maxChars, const QString& fieldName);
    int limit() const { return m_maxChars; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    bool fits(const QString& inserted) const;
    void refuse();

    int m_maxChars = 0;
    QString m_fieldName;
};
