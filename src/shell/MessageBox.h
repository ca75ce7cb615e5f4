#pragma once
// Every message box of the program goes through ShowMessage. Tests install a
// MessageRecorder that records each box and answers as the test says.
#include <QList>
#include <QString>
#include <functional>

class QWidget;

// YesNo: the buttons read 是 and 否, answered as Ok and Cancel; Enter and
// Escape answer 否.
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgResult { Ok, Cancel };

struct MessageRequest {
    QString text;
    QString title;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

// The system title, used where no other title is given.
QString SystemTitle();   // "Tavrisk"

MsgResult ShowMessage(const QString& text, const QString& title = SystemTitle(),
                      MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                      QWidget* parent = nullptr);

using MessageHandler = std::function<MsgResult(const MessageRequest&)>;
// Replaces the real boxes (tests); an empty handler restores them.
void SetMessageHandler(MessageHandler handler);

// Records every box while it lives; answers Ok unless told otherwise.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    void answerNext(MsgResult result);          // queued answers, then Ok
    // Runs fn while the next box is "open" (before it is answered).
    void onNext(std::function<void(const MessageRequest&)> fn);
    const QList<MessageRequest>& messages() const { return m_messages; }
    QStringList texts() const;
    MessageRequest last() const;
    int count() const { return int(m_messages.size()); }
    void clear() { m_messages.clear(); }

private:
    QList<MessageRequest> m_messages;
    QList<MsgResult> m_answers;
    QList<std::function<void(const MessageRequest&)>> m_hooks;
};
