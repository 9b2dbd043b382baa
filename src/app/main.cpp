#include "app/scoutly.h"
#include "platform/look.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scoutly"));
    QApplication::setDesktopFileName(QStringLiteral(SCOUTLY_APP_ID));
    platform::applyClassicLook();

    Scoutly window;
    window.show();

    // Drive table entries that could not be used are named once the window
    // is open; the program goes on with the good ones.
    QTimer::singleShot(0, &window, [] { ReportUnusableDrives(); });
    return app.exec();
}
