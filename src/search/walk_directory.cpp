#include "search/search.h"

#include "app/scoutly.h"
#include "platform/drive/directory_listing.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/file_error.h"
#include "platform/window/events.h"
#include "platform/window/msgbox.h"
#include "engine/read_ahead/read_ahead.h"
#include "search/walk_levels.h"

namespace {

// A volume that goes while it is searched ends the run as a drive that is
// not ready does: at the yield after the desktop has said so, whatever the
// walk still holds of it.
void endOnAVolumeGone(const Scoutly& w)
{
    const QString& path = w.Dir2.path();
    if (!path.isEmpty() && platform::DriveTable::instance().isGone(path.at(0)))
        throw platform::FileError(platform::ErrorNumber::DiskNotReady, path,
                                  QStringLiteral("drive not ready"));
}

// The files of the directory Dir2 holds, in the order of the enumeration.
// True when they are all done; false when the walk ends here (a Stop, or a
// hit the user did not go on from).
bool walkFiles(Scoutly& w, const platform::DirectoryListing& listing, platform::FoundIdentities& identities)
{
    QString path = w.Dir2.path();
    w.SearchingTB.setText(path);
    if (!path.endsWith(u'\\'))
        path += u'\\';

    // Name mode enumerates what SpecTB says, exactly as typed; text mode
    // every file, leaving it to the text search to skip the types it does
    // not search. The options cannot change while a search runs.
    const bool nameMode = w.FilesOpt.value();
    const QString pattern = nameMode ? w.SpecTB.text() : QStringLiteral("*.*");
    platform::FileEnumeration files(listing, pattern, platform::keepResponsive);

    if (nameMode) {
        // The entries of one directory share the start of their text, and a
        // plain name goes into the list as its bytes. Each entry keeps what
        // its file is, which Launch, Delete, a drag and a copy check.
        const QString entryStart = QStringLiteral("-->") + path;
        const platform::Directory& directory = *listing.directory();
        QLatin1StringView ascii;
        QString name;
        while (files.next(ascii, name)) {
            const platform::FoundName found =
                identities.of(directory, files.hostName(), files.entryInode(), files.entryIsLink());
            if (name.isNull())
                w.List1.addItem(entryStart, ascii, found);
            else
                w.List1.addItem(entryStart, name, found);
            platform::doEvents();
            endOnAVolumeGone(w);
            if (w.StopRequested)
                return false;
        }
        return true;
    }

    for (QString name = files.next(); !name.isEmpty(); name = files.next()) {
        const QString file = path + name;
        w.SearchingTB.setText(file);
        w.TextFound = SearchFileForText(w, file);
        if (w.TextFound) {
            const int answer = platform::MsgBox(QStringLiteral("Find next occurrence?"), 36, QString());
            if (answer != platform::MsgBoxAnswer::Yes) {
                EnableFileButtons(w, true);
                return false;
            }
            w.TextFound = false;
        }
        platform::doEvents();
        endOnAVolumeGone(w);
        if (w.StopRequested)
            return false;
    }
    return true;
}

// The directory Dir2 holds: one read of it, now, for its files and its
// subdirectories alike. Its subdirectories wait on the walk's levels.
void walkStep(Scoutly& w, WalkLevels& levels)
{
    platform::DirectoryListing listing = w.Dir2.readListing();
    if (walkFiles(w, listing, levels.foundIdentities))
        levels.push(std::move(listing));
}

}  // namespace

void WalkDirectory(Scoutly& w)
{
    // A step of the walk that is running, reached through the change of
    // Dir2 below: its subdirectories join the levels.
    if (w.walkLevels) {
        walkStep(w, *w.walkLevels);
        return;
    }

    WalkLevels levels(
        WalkLevels::shareOfDescriptors(w.readAhead ? w.readAhead->descriptorsInProcessTable() : 0));
    w.walkLevels = &levels;
    struct Done {
        Scoutly& w;
        ~Done() { w.walkLevels = nullptr; }
    } done{w};
    walkStep(w, levels);

    // Depth first: each level's subdirectories in its listing's order, each
    // entered from the directory it was listed in by setting Dir2 to it,
    // which walks its files and puts its own level on top. A level ends when
    // its subdirectories are done, when a hit was not gone on from (every
    // level ends then), or at a Stop (every level yields once more first).
    constexpr size_t PopsBetweenYields = 256;
    size_t popped = 0;
    while (!levels.empty()) {
        WalkLevels::Level& level = levels.top();
        if (level.done() || w.TextFound) {
            // Thousands of levels ended at once (a deep chain) let go of
            // their directories with the window answering.
            levels.pop();
            if (++popped % PopsBetweenYields == 0)
                platform::doEvents();
            continue;
        }
        platform::doEvents();
        endOnAVolumeGone(w);
        if (w.StopRequested) {
            levels.pop();
            continue;
        }
        const platform::Subdirectory subdirectory = level.listing.subdirectory(level.next++);
        // One that is left out raises no change.
        w.Dir2.setPath(subdirectory);
    }
}
