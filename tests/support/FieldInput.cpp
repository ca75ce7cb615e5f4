#include "FieldInput.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include "FieldRules.h"
#include "MessageBox.h"

void PasteInto(QWidget* field, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

void SendInputMethod(QWidget* field, const QString& commit, const QString& preedit)
{
    QList<QInputMethodEvent::Attribute> attributes;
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
    return {};
}

bool TakesInputMethod(const QWidget* field)
{
    // Asked as the platform's input method asks the focus object.
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(const_cast<QWidget*>(field), &query);
    return query.value(Qt::ImEnabled).toBool();
}

namespace {

void SetFieldText(QWidget* field, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setText(text);
    else if (auto* box = qobject_cast<QPlainTextEdit*>(field)) {
        box->setPlainText(text);
        box->moveCursor(QTextCursor::End);
    }
}

} // namespace

void VerifyFieldRules(QWidget* field, const QString& fieldName, int maxChars, bool latin,
                      MessageRecorder& messages)
{
    field->setFocus();
    SetFieldText(field, QString());
    messages.clear();
    QVERIFY2(TakesInputMethod(field) != latin, qPrintable(fieldName));
    SendInputMethod(field, QStringLiteral("啊"));
    QCoreApplication::processEvents();
    if (latin) {
        QVERIFY2(FieldText(field).isEmpty(), qPrintable(fieldName));
        QCOMPARE(messages.texts(), QStringList{NotLatinMessage(fieldName)});
        // A composition, and the plain text that ends it, are refused too.
        messages.clear();
        SendInputMethod(field, QString(), QStringLiteral("b"));
        SendInputMethod(field, QStringLiteral("B"));
        QCoreApplication::processEvents();
        QVERIFY2(FieldText(field).isEmpty(), qPrintable(fieldName));
        QCOMPARE(messages.texts(), QStringList{NotLatinMessage(fieldName)});
    } else {
        QCOMPARE(FieldText(field), QStringLiteral("啊"));
        QCOMPARE(messages.count(), 0);
    }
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
    SetFieldText(field, QString());
    messages.clear();
}
