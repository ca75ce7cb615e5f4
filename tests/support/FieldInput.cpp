/*
 * Feeds text to input widgets by key events, the clipboard and input method events, and checks
 * what they make of it. VerifyFieldRules puts one field through the checks that its FieldChars
 * value and length limit call for, sending input through the helpers above it and reading the
 * result with FieldText. LicenceEntryRows supplies rows whose way and arriving values fit the
 * parameters of EnterLicence. A failing QtTest check returns only from the helper it stands in, so
 * a caller that must not go on has to ask QTest::currentTestFailed().
 */
#include "FieldInput.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include "FieldRules.h"
#include "MessageBox.h"
#include "ProvinceButton.h"

void TypeChars(QWidget* field, const QString& text)
{
    // Each QChar travels as the text of an unknown key, so 京 or a full-width digit can be typed
    // whatever the keyboard layout. The events go straight to the field, focused or not.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
}

void PasteInto(QWidget* field, const QString& text)
{
    // The text stays on the clipboard afterwards, replacing what was there.
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

void SendInputMethod(QWidget* field, const QString& commit, const QString& preedit)
{
    QList<QInputMethodEvent::Attribute> attributes;
    // The cursor goes behind the composed text, at 1 for "b"; the final 1 makes it visible.
    if (!preedit.isEmpty())
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1);
    QInputMethodEvent event(preedit, attributes);
    event.setCommitString(commit);
    QCoreApplication::sendEvent(field, &event);
}

QString FieldText(const QWidget* field)
{
    if (auto* line = qobject_cast<const QLineEdit*>(field))
        return line->text();
    if (auto* box = qobject_cast<const QPlainTextEdit*>(field))
        return box->toPlainText();
    // Any other kind of widget reads as empty, just like an empty field.
    return {};
}

bool TakesInputMethod(const QWidget* field)
{
    // Asked as the platform's input method asks the focus object.
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(const_cast<QWidget*>(field), &query);
    // A query left unanswered gives an invalid QVariant, which counts as false.
    return query.value(Qt::ImEnabled).toBool();
}

void LicenceEntryRows()
{
    // Call this from a test's _data function. Values follow the column order; licence is the text
    // expected after entry, so "Ａ１２３" should end as "A123".
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("arriving");
    QTest::addColumn<QString>("licence");
    QTest::newRow("province picked") << "pick" << QStringLiteral("京B12345") << QStringLiteral("京B12345");
    QTest::newRow("province pasted") << "paste" << QStringLiteral("京B12345") << QStringLiteral("京B12345");
    QTest::newRow("province typed") << "type" << QStringLiteral("京B12345") << QStringLiteral("京B12345");
    QTest::newRow("full-width typed") << "type" << QStringLiteral("Ａ１２３") << QStringLiteral("A123");
    QTest::newRow("blanks around") << "type" << QStringLiteral(" K7 ") << QStringLiteral("K7");
    QTest::newRow("zero") << "type" << QStringLiteral("0") << QStringLiteral("0");
}

void EnterLicence(QLineEdit* box, ProvinceButton* picker, const QString& way, const QString& arriving)
{
    box->clear();
    box->setFocus();
    if (way == QLatin1String("paste")) {
        PasteInto(box, arriving);
    } else if (way == QLatin1String("pick")) {
        QVERIFY(picker);
        QCOMPARE(picker->field(), box);
        QCOMPARE(picker->focusPolicy(), Qt::NoFocus);
        // For "京B12345" only "B12345" is typed; the picker has to supply 京.
        TypeChars(box, arriving.mid(1));
        // With the cursor at the start, a province inserted there lands before the typed part.
        box->home(false);
        QTest::mouseClick(picker, Qt::LeftButton);
        QWidget* grid = picker->picker();
        QVERIFY(grid && grid->isVisible());
        QCOMPARE(grid->findChildren<QToolButton*>().size(), qsizetype(31));
        // The button is looked up by its object name, which has to be the province character
        // itself.
        auto* choice = grid->findChild<QToolButton*>(arriving.left(1));
        QVERIFY(choice);
        QTest::mouseClick(choice, Qt::LeftButton);
        QVERIFY(!picker->picker());
        QCOMPARE(box->window()->focusWidget(), box);
    } else {
        TypeChars(box, arriving);
    }
}

namespace {

void SetFieldText(QWidget* field, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setText(text);
    else if (auto* box = qobject_cast<QPlainTextEdit*>(field)) {
        box->setPlainText(text);
        // setPlainText leaves the cursor at the start; at the end, later input is appended as in a
        // QLineEdit after setText.
        box->moveCursor(QTextCursor::End);
    }
}

} // namespace

void VerifyFieldRules(QWidget* field, const QString& fieldName, int maxChars, FieldChars chars,
                      MessageRecorder& messages)
{
    field->setFocus();
    SetFieldText(field, QString());
    messages.clear();
    const bool imOff = chars != FieldChars::Any;
    QVERIFY2(TakesInputMethod(field) != imOff, qPrintable(fieldName));
    SendInputMethod(field, QStringLiteral("啊"));
    // Lets posted events run first, so that a message shown through the event loop is counted too.
    QCoreApplication::processEvents();
    switch (chars) {
    case FieldChars::Any:
    // A licence field reports its input method off, yet a lone commit without a composition must
    // get through.
    case FieldChars::Licence:
        QCOMPARE(FieldText(field), QStringLiteral("啊"));
        QCOMPARE(messages.count(), 0);
        break;
    case FieldChars::Latin:
        QVERIFY2(FieldText(field).isEmpty(), qPrintable(fieldName));
        QCOMPARE(messages.texts(), QStringList{NotLatinMessage(fieldName)});
        break;
    case FieldChars::IdentityNumber:
        QVERIFY2(FieldText(field).isEmpty(), qPrintable(fieldName));
        QCOMPARE(messages.texts(), QStringList{IdentityNumberMessage(fieldName)});
        break;
    }
    if (imOff) {
        // A composition, and the plain text that ends it, are refused.
        SetFieldText(field, QString());
        messages.clear();
        SendInputMethod(field, QString(), QStringLiteral("b"));
        // Composition and commit together must yield exactly one message.
        SendInputMethod(field, QStringLiteral("B"));
        QCoreApplication::processEvents();
        QVERIFY2(FieldText(field).isEmpty(), qPrintable(fieldName));
        const QString refused = chars == FieldChars::Licence ? LicenceInputMethodMessage(fieldName)
            : chars == FieldChars::IdentityNumber            ? IdentityNumberMessage(fieldName)
                                                             : NotLatinMessage(fieldName);
        QCOMPARE(messages.texts(), QStringList{refused});
        // Full-width digits typed become half-width.
        messages.clear();
        TypeChars(field, QStringLiteral("１２"));
        QCOMPARE(FieldText(field), QStringLiteral("12"));
        QCOMPARE(messages.count(), 0);
    }
    if (chars == FieldChars::IdentityNumber) {
        SetFieldText(field, QString());
        messages.clear();
        // These 18 characters fill the number, and the final x must come out as X; the 19th key is
        // then refused with a message.
        QTest::keyClicks(field, QStringLiteral("11010119810101001x"));
        QCOMPARE(FieldText(field), QStringLiteral("11010119810101001X"));
        QTest::keyClick(field, Qt::Key_1);
        QCoreApplication::processEvents();
        QCOMPARE(FieldText(field), QStringLiteral("11010119810101001X"));
        QCOMPARE(messages.texts(), QStringList{IdentityNumberMessage(fieldName)});
    }
    // A maxChars of 0 or less skips the length check. The check pastes the letter A, so the field
    // must accept that letter.
    if (maxChars > 0) {
        SetFieldText(field, QString());
        messages.clear();
        PasteInto(field, QString(maxChars, QLatin1Char('A')));
        QCOMPARE(FieldText(field).size(), qsizetype(maxChars));
        PasteInto(field, QStringLiteral("A"));
        QCoreApplication::processEvents();
        QCOMPARE(FieldText(field).size(), qsizetype(maxChars));
        QCOMPARE(messages.texts(), QStringList{TooLongMessage(fieldName, maxChars)});
    }
    // Leaves field and recorder empty for the next check, unless a failure returned earlier.
    SetFieldText(field, QString());
    messages.clear();
}
