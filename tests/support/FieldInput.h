#pragma once
// Text reaching a field the ways other than typing: a paste from the
// clipboard, and what an input method sends (a composition, a commit).
#include <QString>

class QWidget;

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

// Checks the rules a window's field keeps, through what it does with text
// arriving: a Latin field asks for no input method and refuses a commit of
// Chinese text, and a composition with the text that ends it, with
// NotLatinMessage; any other field takes a commit of Chinese text; a field with a
// limit takes a paste of exactly maxChars characters and refuses one more with
// TooLongMessage. The field is left empty. Failures are reported as QVERIFY's.
void VerifyFieldRules(QWidget* field, const QString& fieldName, int maxChars, bool latin,
                      MessageRecorder& messages);
