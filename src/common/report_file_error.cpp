#include "common/common.h"

#include "platform/window/msgbox.h"

#include <QString>

int16_t ReportFileError(int16_t errorNumber)
{
    int16_t verdict = 0;
    QString message;
    switch (errorNumber) {
        case 68:
            message = QStringLiteral("Device unavailable. Check drive.");
            break;
        case 71:
            message = QStringLiteral("Disk not ready. Check drive.");
            break;
        case 61:
            message = QStringLiteral("Disk full.");
            break;
        case 58:
            message = QStringLiteral("File already exists");
            break;
        default:
            message = QStringLiteral("Unexplained error occrred?");
            break;
    }
    // OK and Cancel, the stop icon.
    if (platform::MsgBox(message, 17, QStringLiteral("File Error")) == platform::MsgBoxAnswer::Cancel)
        verdict = 0;
    return verdict;
}
