// The field rules: a length limit kept however text arrives, and plain
// ASCII in Latin fields whatever an input method sends.
#include <QLineEdit>
#include <QtTest>

#include "FieldInput.h"
#include "FieldRules.h"
#include "MessageBox.h"

class FieldRulesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<MessageRecorder> messages;
    std::unique_ptr<QWidget> window;

    template <class Field>
    Field* make()
    {
        auto* field = new Field(window.get());
        window->show();
        field->setFocus();
        return field;
    }
    // The queued message of a refusal, once the edit is over.
    QStringList shown()
    {
        QCoreApplication::processEvents();
        return messages->texts();
    }

private slots:
    void init()
    {
        messages = std::make_unique<MessageRecorder>();
        window = std::make_unique<QWidget>();
    }
    void cleanup()
    {
        window.reset();
        messages.reset();
    }

    // Each way text arrives, at a limit of 5: what fits is taken, what
    // would go over is refused whole, with the message.
    void lengthLimit_data()
    {
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("arriving");
        QTest::addColumn<QString>("after");
        for (bool multi : {false, true}) {
            const char* kind = multi ? "multi-line: " : "line: ";
            auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(kind + QString(name))) << multi; };
            row("paste that fits") << "paste" << "ab" << "cde" << "abcde";
            row("paste one over") << "paste" << "ab" << "cdef" << "ab";
            row("paste far over") << "paste" << "" << QString(100000, 'x') << "";
            row("typing at the limit") << "type" << "abcde" << "f" << "abcde";
            row("typing up to it") << "type" << "abc" << "de" << "abcde";
            row("input method commit over") << "commit" << "abcd" << "汉字" << "abcd";
            row("input method commit that fits") << "commit" << "abc" << "汉字" << "abc汉字";
        }
    }
    void lengthLimit()
    {
        QFETCH(bool, multiLine);
        QFETCH(QString, way);
        QFETCH(QString, before);
        QFETCH(QString, arriving);
        QFETCH(QString, after);
        QWidget* field;
        if (multiLine) {
            auto* box = make<LimitedTextEdit>();
            box->setLimit(5, "备注");
            box->setPlainText(before);
            box->moveCursor(QTextCursor::End);
            field = box;
        } else {
            auto* line = make<QLineEdit>();
            LimitLength(line, 5, "姓名");
            line->setText(before);
            field = line;
        }
        if (way == "paste")
            PasteInto(field, arriving);
        else if (way == "type")
            QTest::keyClicks(field, arriving);
        else
            SendInputMethod(field, arriving);
        QCOMPARE(FieldText(field), after);
        const bool refused = after == before && !arriving.isEmpty();
        const QString name = multiLine ? "备注" : "姓名";
        QCOMPARE(shown(), refused ? QStringList{TooLongMessage(name, 5)} : QStringList());
        if (refused)
            QCOMPARE(window->focusWidget(), field);
    }

    // A text the program puts in (an old row longer than the limit) is kept
    // without a word, can be shortened, but not lengthened.
    void aLongerTextFromTheFileIsKept()
    {
        auto* line = make<QLineEdit>();
        LimitLength(line, 5, "姓名");
        line->setText("abcdefgh");
        QCOMPARE(line->text(), QString("abcdefgh"));
        line->end(false);
        QTest::keyClick(line, Qt::Key_Backspace);
        QCOMPARE(line->text(), QString("abcdefg"));
        QTest::keyClick(line, Qt::Key_X);
        QCOMPARE(line->text(), QString("abcdefg"));
        QCOMPARE(shown(), QStringList{TooLongMessage("姓名", 5)});

        auto* box = make<LimitedTextEdit>();
        box->setLimit(5, "备注");
        box->setPlainText("abcdefgh");
        box->moveCursor(QTextCursor::End);
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->toPlainText(), QString("abcdefg"));
        // Typing over a selection of the same size keeps the length.
        box->selectAll();
        PasteInto(box, "1234567");
        QCOMPARE(box->toPlainText(), QString("1234567"));
    }

    // The message of one refused edit comes once, even when the field refuses
    // it twice on the way (its own length cap, then the rule).
    void oneMessagePerRefusal()
    {
        auto* line = make<QLineEdit>();
        LimitLength(line, 255, "姓名");
        PasteInto(line, QString(100000, 'x'));
        QVERIFY(line->text().isEmpty());
        QCOMPARE(shown().size(), 1);
    }

    void latinOnlyAsksForNoInputMethod()
    {
        auto* line = make<QLineEdit>();
        QVERIFY(TakesInputMethod(line));
        SetLatinOnly(line, true, "牌证号");
        QVERIFY(!TakesInputMethod(line));
        QVERIFY(line->inputMethodHints() & Qt::ImhLatinOnly);
        SetLatinOnly(line, false, "姓名");
        QVERIFY(TakesInputMethod(line));
        QVERIFY(!(line->inputMethodHints() & Qt::ImhLatinOnly));
    }

    // What reaches a Latin field anyway: compositions are dropped, anything
    // but plain ASCII is refused with the message, plain ASCII is taken.
    void latinOnly_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("arriving");
        QTest::addColumn<QString>("preedit");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("message");
        QTest::newRow("composition") << "im" << "" << "b" << "A1" << false;
        QTest::newRow("candidate committed") << "im" << "不" << "" << "A1" << true;
        QTest::newRow("commit with a composition") << "im" << "啊" << "0001" << "A1" << true;
        QTest::newRow("plain commit") << "im" << "B2" << "" << "A1B2" << false;
        QTest::newRow("full-width commit") << "im" << "Ｂ２" << "" << "A1B2" << false;
        QTest::newRow("full-width typed") << "type" << "Ｂ２　" << "" << "A1B2 " << false;
        QTest::newRow("full-width pasted") << "paste" << "Ｂ－２" << "" << "A1B-2" << false;
        QTest::newRow("key with Chinese text") << "key" << "啊" << "" << "A1" << true;
        QTest::newRow("typed ASCII") << "type" << "-2/x " << "" << "A1-2/x " << false;
        QTest::newRow("paste with Chinese") << "paste" << "啊0001" << "" << "A1" << true;
        QTest::newRow("paste with a line break") << "paste" << "20061105\n" << "" << "A1" << true;
        QTest::newRow("paste of ASCII") << "paste" << "0001" << "" << "A10001" << false;
    }
    void latinOnly()
    {
        QFETCH(QString, way);
        QFETCH(QString, arriving);
        QFETCH(QString, preedit);
        QFETCH(QString, after);
        QFETCH(bool, message);
        auto* line = make<QLineEdit>();
        SetLatinOnly(line, true, "牌证号");
        line->setText("A1");
        if (way == "im") {
            const QImage before = line->grab().toImage();
            SendInputMethod(line, arriving, preedit);
            // A composition shows in the field without being in its text:
            // dropped, the field looks as it did.
            if (arriving.isEmpty())
                QCOMPARE(line->grab().toImage(), before);
        } else if (way == "key") {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, arriving);
            QCoreApplication::sendEvent(line, &press);
        } else if (way == "type") {
            TypeChars(line, arriving);
        } else {
            PasteInto(line, arriving);
        }
        QCOMPARE(line->text(), after);
        QVERIFY(line->inputMethodQuery(Qt::ImSurroundingText).toString() == after);
        QCOMPARE(shown(), message ? QStringList{NotLatinMessage("牌证号")} : QStringList());
    }

    // Keys that went into a composition are not what its commit gives
    // ("b" then "2" may commit "B"): the commit that ends a dropped
    // composition is refused even when it is plain ASCII; a later plain
    // commit, with no composition, is taken.
    void aCompositionsCommitIsRefused()
    {
        auto* line = make<QLineEdit>();
        SetLatinOnly(line, true, "牌证号");
        SendInputMethod(line, QString(), "b");
        SendInputMethod(line, "B");
        QVERIFY(line->text().isEmpty());
        QCOMPARE(shown(), QStringList{NotLatinMessage("牌证号")});
        SendInputMethod(line, "B");
        QCOMPARE(line->text(), QString("B"));
    }

    // A stored text with other characters (set by the program) stays and can
    // be shortened; only what an edit adds is looked at.
    void latinOnlyKeepsAStoredText()
    {
        auto* line = make<QLineEdit>();
        SetLatinOnly(line, true, "牌证号");
        line->setText("京A1");
        line->end(false);
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, "23");
        QCOMPARE(line->text(), QString("京A23"));
        QCOMPARE(shown(), QStringList());
        // Switched off, the field takes any text again.
        SetLatinOnly(line, false, "姓名");
        SendInputMethod(line, "张");
        QCOMPARE(line->text(), QString("京A23张"));
    }
};

QTEST_MAIN(FieldRulesTest)
#include "tst_fieldrules.moc"
