#include "platform/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

QString g_title = QStringLiteral("Scoutly");
ScopedMsgBoxResponder* g_responder = nullptr;

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int answer;
};

std::vector<ButtonSpec> buttonsOf(int type)
{
    switch (type & 0x0F) {
        case 1:
            return {{QMessageBox::Ok, MsgBoxAnswer::OK}, {QMessageBox::Cancel, MsgBoxAnswer::Cancel}};
        case 2:
            return {{QMessageBox::Abort, MsgBoxAnswer::Abort},
                    {QMessageBox::Retry, MsgBoxAnswer::Retry},
                    {QMessageBox::Ignore, MsgBoxAnswer::Ignore}};
        case 3:
            return {{QMessageBox::Yes, MsgBoxAnswer::Yes},
                    {QMessageBox::No, MsgBoxAnswer::No},
                    {QMessageBox::Cancel, MsgBoxAnswer::Cancel}};
        case 4:
            return {{QMessageBox::Yes, MsgBoxAnswer::Yes}, {QMessageBox::No, MsgBoxAnswer::No}};
        case 5:
            return {{QMessageBox::Retry, MsgBoxAnswer::Retry}, {QMessageBox::Cancel, MsgBoxAnswer::Cancel}};
        default:
            return {{QMessageBox::Ok, MsgBoxAnswer::OK}};
    }
}

QMessageBox::Icon iconOf(int type)
{
    switch (type & 0x70) {
        case 16:
            return QMessageBox::Critical;
        case 32:
            return QMessageBox::Question;
        case 48:
            return QMessageBox::Warning;
        case 64:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

int showRealBox(const MsgBoxCall& call)
{
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(iconOf(call.type), call.title, call.text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("MsgBox"));
    const std::vector<ButtonSpec> specs = buttonsOf(call.type);
    std::vector<std::pair<QAbstractButton*, int>> answers;
    for (const ButtonSpec& spec : specs)
        answers.emplace_back(box.addButton(spec.button), spec.answer);
    box.setDefaultButton(static_cast<QPushButton*>(answers.front().first));
    // Only a box with a Cancel button, or with a single button, closes on Esc.
    for (const auto& [button, answer] : answers) {
        if (answer == MsgBoxAnswer::Cancel)
            box.setEscapeButton(button);
    }
    if (answers.size() == 1)
        box.setEscapeButton(answers.front().first);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, answer] : answers) {
        if (button == clicked)
            return answer;
    }
    // Closed some other way: the answer of the escape button, if any, else
    // Cancel, which no question tests as Yes.
    return answers.size() == 1 ? answers.front().second : MsgBoxAnswer::Cancel;
}

}  // namespace

void setApplicationTitle(const QString& title)
{
    g_title = title;
}
QString applicationTitle()
{
    return g_title;
}

int MsgBox(const QString& text, int type)
{
    return MsgBox(text, type, g_title);
}

int MsgBox(const QString& text, int type, const QString& title)
{
    const MsgBoxCall call{text, type, title};
    if (g_responder)
        return g_responder->answer(call);
    return showRealBox(call);
}

int defaultAnswer(int type)
{
    return buttonsOf(type).front().answer;
}

ScopedMsgBoxResponder::ScopedMsgBoxResponder(MsgBoxResponder responder)
    : m_responder(std::move(responder)), m_previous(g_responder)
{
    g_responder = this;
}

ScopedMsgBoxResponder::~ScopedMsgBoxResponder()
{
    g_responder = m_previous;
}

int ScopedMsgBoxResponder::answer(const MsgBoxCall& call)
{
    m_calls.push_back(call);
    if (m_responder)
        return m_responder(call);
    return defaultAnswer(call.type);
}

}  // namespace platform
