#pragma once
// Text reaching a field the ways other than typing: a paste from the
// clipboard, and what an input method sends (a composition, a commit).
#include <QMetaType>
#include <QString>

#include "FieldRules.h"

class QWidget;

// Types each character as a key press that carries it (full-width forms and
// Chinese characters among them, which QTest::keyClicks cannot type).
void TypeChars(QWidget* field, const QString& text);
// Puts text on the clipboard and pastes it with Ctrl+V at the field's cursor.
void PasteInto(QWidget* field, const QString& text);
// An input method's event: a composition (preedit) and/or committed text.
void SendInputMethod(QWidget* field, const QString& commit, const QString& preedit = QString());
// The field's text, line edit or multi-line.
QString FieldText(const QWidget* field);
// Whether the field asks for an input method: its answer to the query that
// the platform's input method sends before it composes for a field.
bool TakesInputMethod(const QWidget* field);

class MessageRecorder;
class QLineEdit;
class ProvinceButton;

// The ways a licence reaches a licence box, as rows of a data function with
// the columns "way" (type, paste, pick), "arriving" and "licence" (what the
// window goes by): 京B12345 picked, pasted and typed by a keyboard that sends
// it; Ａ１２３ typed full-width; " K7 " with blanks around; and "0".
void LicenceEntryRows();
// Empties the box and lets the licence arrive the row's way: typed key by
// key, pasted, or its letters typed and its first character chosen from the
// picker beside the box with the cursor at the start. Failures are QVERIFY's.
void EnterLicence(QLineEdit* box, ProvinceButton* picker, const QString& way, const QString& arriving);

// Checks the rules a window's field keeps, through what it does with text
// arriving. Every field but one of FieldChars::Any asks for no input method,
// refuses a composition with the text that ends it, and makes full-width
// letters and digits typed into it half-width. A Latin field refuses a commit
// of Chinese text with NotLatinMessage; a licence box takes it (京), and
// refuses a composition's text with LicenceInputMethodMessage; an identity
// number box takes digits and X up to 18 and refuses anything else with
// IdentityNumberMessage; a field of any text takes a commit of Chinese text.
// A field with a limit takes a paste of exactly maxChars characters and
// refuses one more with TooLongMessage. The field is left empty. Failures are
// reported as QVERIFY's.
void VerifyFieldRules(QWidget* field, const QString& fieldName, int maxChars, FieldChars chars,
                      MessageRecorder& messages);

Q_DECLARE_METATYPE(FieldChars)
