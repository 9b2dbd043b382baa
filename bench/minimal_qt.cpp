// The least a Qt Widgets program does to show a window: the application,
// one top-level window with one line of text, shown, and the end of the
// process as soon as it has been painted. bench/run times it as a whole
// process beside Scoutly's search of an empty folder, which also starts Qt,
// shows its window, paints it and ends. It prints the steps of its start as
// the driver does: start_application_seconds, start_window_seconds (the
// window made and shown) and start_painted_seconds (to the end of its first
// paint).

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point g_processStart = Clock::now();
Clock::time_point g_last = g_processStart;

void step(const char* name)
{
    const Clock::time_point now = Clock::now();
    std::printf("%s=%.6f\n", name, std::chrono::duration<double>(now - g_last).count());
    g_last = now;
}

// Quits the application once the window has painted itself.
class PaintedThenQuit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_done)
            return QObject::eventFilter(watched, event);
        m_done = true;
        // The paint is delivered to the window after this filter.
        QTimer::singleShot(0, qApp, [] {
            step("start_painted_seconds");
            QCoreApplication::quit();
        });
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    step("start_application_seconds");
    QLabel window(QStringLiteral("Files searched: 0"));
    PaintedThenQuit quit;
    window.installEventFilter(&quit);
    window.show();
    step("start_window_seconds");
    const int code = QApplication::exec();
    std::printf("startup_seconds=%.6f\n", std::chrono::duration<double>(g_last - g_processStart).count());
    return code;
}
