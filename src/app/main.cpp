#include "app/scoutly.h"
#include "platform/dos_drives.h"
#include "platform/look.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scoutly"));
    QApplication::setDesktopFileName(QStringLiteral("scoutly"));
    platform::applyClassicLook();

    Scoutly window;
    window.show();

    // Drive table entries that could not be used are named once the window
    // is open; the program goes on with the good ones.
    const QStringList bad = platform::DriveTable::instance().badEntries();
    if (!bad.isEmpty()) {
        QTimer::singleShot(0, &window, [bad] {
            platform::MsgBox(QStringLiteral("These drives in SCOUTLY_DRIVES cannot be used:\n") +
                             bad.join(u'\n'));
        });
    }
    return app.exec();
}
