#include "actions/actions.h"

#include "app/scoutly.h"
#include "platform/drive/file_access.h"

namespace {

// m/d/yyyy, month and day without leading zeros.
QString formatDate(const QDate& date)
{
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

// h:mm:ss AM or PM, the 12-hour clock: 12 for the hours 0 and 12.
QString formatTime(const QTime& time)
{
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2:%3 %4")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

// The panel's line, written only once the facts have been read.
void showFacts(Scoutly& w, const platform::FileFacts& facts)
{
    const QString separator(5, u' ');
    QString info = QStringLiteral("  File info:") + separator;
    info += QStringLiteral("Size: ") + QString::number(facts.length) + separator;
    info += QStringLiteral("Date: ") + formatDate(facts.modified.date()) + separator;
    info += QStringLiteral("Time: ") + formatTime(facts.modified.time());
    w.FileInfo3DPan.setCaption(info);
}

}  // namespace

void ShowFileInfo(Scoutly& w, const QString& path, const platform::FileIdentity& file)
{
    // The date, the time and the length from one look at the file, so that
    // they describe the same file (and a path many directories deep is
    // resolved once).
    showFacts(w, platform::fileFacts(path, file));
}

void ShowFileInfo(Scoutly& w, const platform::FileVersion& justRead)
{
    showFacts(w, platform::factsOf(justRead));
}
