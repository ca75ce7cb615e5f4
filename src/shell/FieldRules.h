#pragma once
// Rules a text field keeps whichever way text reaches it: typed, pasted,
// dropped, or committed by an input method. A field takes at most what its
// column holds; the fields of dates, amounts, fee kinds and telephone numbers
// take plain ASCII, licences any printable character and identity numbers
// digits and X, with the input method off in all of them. What a rule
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

// What a one-line field takes, whichever way its text arrives.
enum class FieldChars {
    Any,              // any text; the input method is on
    // Letters, digits, punctuation and blanks of ASCII only (dates, amounts,
    // fee kinds, telephone numbers). Full-width forms typed or pasted
    // (Ａ１２３) become their half-width letters and digits.
    Latin,
    // A licence: any printable character (京B12345), full-width letters and
    // digits made half-width. The input method is off, so that fast typing of
    // letters and digits never picks a candidate; a province character comes
    // from the picker beside the box (ProvinceButton) or from a paste.
    Licence,
    // An identity number: digits and X (x is taken as X), at most 18.
    IdentityNumber,
};

// Every mode but Any asks for no input method (Latin-only hint, input method
// off); a composition that arrives anyway is dropped, and so is the text that
// ends it. A typed, pasted or committed text that the mode does not take is
// refused whole with a message. A text the program puts into the field (a
// row read from the file) is kept as it is, whatever it holds.
void SetFieldChars(QLineEdit* field, FieldChars chars, const QString& fieldName);
// On: FieldChars::Latin; off: FieldChars::Any.
void SetLatinOnly(QLineEdit* field, bool on, const QString& fieldName);
FieldChars FieldCharsOf(const QLineEdit* field);

// Full-width ASCII forms (U+FF01 to U+FF5E) and the ideographic blank as
// their plain ASCII characters; every other character as it is.
QString HalfWidth(const QString& text);

inline constexpr int kIdentityNumberChars = 18;

// The licence as the operator typed it, without the blanks around it (and
// the box then shows it so): what a lookup or a registration goes by. A
// stored licence is never changed by this.
QString TypedLicence(QLineEdit* box);

// The messages (title "Tavrisk").
QString TooLongMessage(const QString& fieldName, int maxChars);
QString NotLatinMessage(const QString& fieldName);
QString LicenceInputMethodMessage(const QString& fieldName);   // a composition's text refused in a licence box
QString LicenceControlMessage(const QString& fieldName);       // a line break or tab refused in a licence box
QString IdentityNumberMessage(const QString& fieldName);       // anything but digits and X, or over 18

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
