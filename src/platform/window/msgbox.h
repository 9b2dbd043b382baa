#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

// Message boxes by the Windows type numbers that the program uses: buttons
// 0 OK, 1 OK and Cancel, 4 Yes and No; icons 16 stop and 32 question. The
// first button is the default. Answers: 1 OK, 2 Cancel, 6 Yes, 7 No.
namespace platform {

namespace MsgBoxAnswer {
inline constexpr int OK = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
}  // namespace MsgBoxAnswer

// The title that a box without one of its own shows.
void setApplicationTitle(const QString& title);
QString applicationTitle();

// Shows a modal box with the application's title and returns the answer.
int MsgBox(const QString& text, int type = 0);
// The same with a title of its own; an empty title stays empty.
int MsgBox(const QString& text, int type, const QString& title);

// One box as it was asked for.
struct MsgBoxCall {
    QString text;
    int type;
    QString title;
};

// Tests answer boxes without showing them: while a responder is installed,
// every box is recorded and answered by it instead of a real QMessageBox.
using MsgBoxResponder = std::function<int(const MsgBoxCall&)>;

class ScopedMsgBoxResponder {
public:
    // Answers every box with the first button's answer (OK, Yes, ...) unless
    // a responder is given.
    explicit ScopedMsgBoxResponder(MsgBoxResponder responder = {});
    ~ScopedMsgBoxResponder();
    ScopedMsgBoxResponder(const ScopedMsgBoxResponder&) = delete;
    ScopedMsgBoxResponder& operator=(const ScopedMsgBoxResponder&) = delete;

    const std::vector<MsgBoxCall>& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }

    int answer(const MsgBoxCall& call);

private:
    MsgBoxResponder m_responder;
    std::vector<MsgBoxCall> m_calls;
    ScopedMsgBoxResponder* m_previous;
};

// The answer of the first button of a box type (1 for OK boxes, 6 for Yes
// and No, ...).
int defaultAnswer(int type);

// Where a real box stands and how wide it is, as Windows 3.x shows one: its
// window centred on the screen (the part that panels leave free), whichever
// window asked, and at least as wide as the title bar needs for its whole
// title.
QFont titleBarFont();
int titleBarWidth(const QString& title);
// The place of a window of the given outer size centred on a screen area;
// one larger than the area keeps its top-left corner on it.
QRect centredOnScreen(const QSize& frame, const QRect& screen);

}  // namespace platform
