/*
 * Shows modal message boxes, or lets an installed handler answer in their place. ShowMessage packs
 * its arguments into a request and asks the handler first; a real box is built only when there is
 * none. MessageRecorder installs such a handler when constructed and takes it out when destroyed,
 * feeding it from its queues of hooks and answers.
 */
#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
MessageHandler g_handler;
MessageRecorder* g_recorder = nullptr;
}

QString SystemTitle()
{
    return QStringLiteral("Tavrisk");
}

MsgResult ShowMessage(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon, QWidget* parent)
{
    const MessageRequest request{text, title, buttons, icon};
    if (g_handler)
        return g_handler(request);
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    const bool yesNo = buttons == MsgButtons::YesNo;
    QPushButton* ok = box.addButton(yesNo ? QStringLiteral("是") : QStringLiteral("确定"), QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (buttons != MsgButtons::Ok)
        cancel = box.addButton(yesNo ? QStringLiteral("否") : QStringLiteral("取消"), QMessageBox::RejectRole);
    // A question whether to go on with something that loses or changes
    // what was typed stops on 否: an Enter pressed once too often keeps it.
    box.setDefaultButton(yesNo ? cancel : ok);
    // Escape needs a button to stand for it. With a lone 确定 that is the same button, so dismissing
    // the box counts as Ok; otherwise it counts as Cancel.
    box.setEscapeButton(cancel ? static_cast<QAbstractButton*>(cancel) : ok);
    box.exec();
    return box.clickedButton() == ok ? MsgResult::Ok : (cancel ? MsgResult::Cancel : MsgResult::Ok);
}

void SetMessageHandler(MessageHandler handler)
{
    g_handler = std::move(handler);
}

MessageRecorder::MessageRecorder()
{
    g_recorder = this;
    SetMessageHandler([this](const MessageRequest& r) {
        m_messages << r;
        // The request is already stored, so the hook can read it through last(). The hook leaves
        // the queue before it runs, so a box raised inside it takes the next one.
        if (!m_hooks.isEmpty())
            m_hooks.takeFirst()(r);
        // Taken after the hook has run, so a hook can still queue the answer to its own box.
        return m_answers.isEmpty() ? MsgResult::Ok : m_answers.takeFirst();
    });
}

MessageRecorder::~MessageRecorder()
{
    // The handler captures this object and must not outlive it. If a later recorder has taken
    // over, its handler stays in place.
    if (g_recorder == this) {
        SetMessageHandler({});
        g_recorder = nullptr;
    }
}

void MessageRecorder::answerNext(MsgResult result)
{
    m_answers << result;
}

void MessageRecorder::onNext(std::function<void(const MessageRequest&)> fn)
{
    m_hooks << std::move(fn);
}

QStringList MessageRecorder::texts() const
{
    QStringList t;
    for (const auto& m : m_messages)
        t << m.text;
    return t;
}

MessageRequest MessageRecorder::last() const
{
    return m_messages.isEmpty() ? MessageRequest{} : m_messages.last();
}
