#include "app/command_line.h"
#include "app/icon.h"
#include "app/scoutly.h"
#include "platform/drive/process_limits.h"
#include "platform/window/look.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral(SCOUTLY_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(SCOUTLY_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(SCOUTLY_APP_ID));

    CommandLine commandLine(argc, argv);
    if (const std::optional<int> code = commandLine.answerEarly())
        return *code;
    // A search holds a directory open for every level below its start.
    platform::raiseDescriptorLimit();

    QApplication app(argc, argv);
    if (const std::optional<int> code = commandLine.answer(app))
        return *code;
    platform::applyClassicLook();
    // Every window of the program, its boxes among them, shows its icon.
    QApplication::setWindowIcon(scoutlyIcon());

    Scoutly window(commandLine.startFolder());
    window.show();

    // Drive table entries that could not be used are named once the window
    // is open; the program goes on with the good ones.
    QTimer::singleShot(0, &window, [] { ReportUnusableDrives(); });
    return app.exec();
}
