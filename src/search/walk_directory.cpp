#include "search/search.h"

#include "app/scoutly.h"
#include "platform/directory_listing.h"
#include "platform/events.h"
#include "platform/msgbox.h"

#include <vector>

void WalkDirectory(Scoutly& w)
{
    QString path = w.Dir2.path();
    w.SearchingTB.setText(path);
    if (!path.endsWith(u'\\'))
        path += u'\\';

    // One read of the directory Dir2 holds open, now, for its files and its
    // subdirectories alike.
    const platform::DirectoryListing listing = w.Dir2.readListing();
    {
        // Name mode enumerates what SpecTB says, exactly as typed; text mode
        // every file, leaving it to the text search to skip the types it
        // does not search.
        const QString pattern = w.FilesOpt.value() ? w.SpecTB.text() : QStringLiteral("*.*");
        platform::FileEnumeration files(listing, pattern, platform::keepResponsive);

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

    // This level's own list of the subdirectories, from the same read: the
    // nested walks move Dir2. Each is opened relative to this directory,
    // which the listing holds open; one that is left out raises no change.
    const std::vector<platform::Subdirectory>& subdirectories = listing.subdirectories();
    for (const platform::Subdirectory& subdirectory : subdirectories) {
        if (w.TextFound)
            return;
        platform::doEvents();
        if (w.StopRequested)
            return;
        w.Dir2.setPath(subdirectory);
    }
}
