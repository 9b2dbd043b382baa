#include "search/search.h"

#include "app/scoutly.h"
#include "platform/directory.h"
#include "platform/events.h"
#include "platform/msgbox.h"

#include <QStringList>

void WalkDirectory(Scoutly& w)
{
    QString path = w.Dir2.path();
    w.SearchingTB.setText(path);
    if (!path.endsWith(u'\\'))
        path += u'\\';

    // The directory stays open while its files are looked at, and only then:
    // the subdirectories below are walked with it closed.
    {
        // Name mode enumerates what SpecTB says, exactly as typed; text mode
        // every file, leaving it to the text search to skip the types it
        // does not search.
        const QString pattern = w.FilesOpt.value() ? w.SpecTB.text() : QStringLiteral("*.*");
        platform::FileEnumeration files(path, pattern);

        for (QString name = files.next(); !name.isEmpty();) {
            if (w.FilesOpt.value()) {
                w.List1.addItem(QStringLiteral("-->") + path + name);
            } else {
                const QString file = path + name;
                w.SearchingTB.setText(file);
                w.TextFound = SearchFileForText(w, file);
                if (w.TextFound) {
                    const int answer =
                        platform::MsgBox(QStringLiteral("Find next occurrence?"), 36, QString());
                    if (answer != platform::MsgBoxAnswer::Yes) {
                        EnableFileButtons(w, true);
                        return;
                    }
                    w.TextFound = false;
                }
            }
            name = files.next();
            platform::doEvents();
            if (w.StopRequested)
                return;
        }
    }

    // This level's own copy of the subdirectories: the nested walks move Dir2.
    const int count = w.Dir2.listCount();
    QStringList subdirectories;
    subdirectories.reserve(count);
    for (int i = 0; i < count; ++i)
        subdirectories << w.Dir2.subdirectory(i);

    for (const QString& subdirectory : subdirectories) {
        if (w.TextFound)
            return;
        platform::doEvents();
        if (w.StopRequested)
            return;
        w.Dir2.setPath(subdirectory);
    }
}
