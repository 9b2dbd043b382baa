// The least a Qt Widgets program does to show a window: the application,
// one top-level window with one line of text, shown, and the end of the
// process as soon as it has been painted. bench/run times it as a whole
// process beside Scoutly's search of an empty folder, which also starts Qt,
// shows its window, paints it and ends.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

namespace {

// Quits the application once the window has painted itself.
class PaintedThenQuit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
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
    QLabel window(QStringLiteral("Files searched: 0"));
    PaintedThenQuit quit;
    window.installEventFilter(&quit);
    window.show();
    return app.exec();
}
