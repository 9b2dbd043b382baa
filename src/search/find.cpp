#include "search/search.h"

#include "app/scoutly.h"
#include "common/common.h"
#include "platform/drive/deadline_calls.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/drive_probe.h"
#include "platform/window/events.h"
#include "platform/drive/file_error.h"
#include "platform/window/msgbox.h"
#include "platform/window/screen.h"
#include "engine/text/file_search.h"
#include "engine/read_ahead/read_ahead.h"

#include <memory>
#include <new>
#include <optional>

namespace {

// Out of memory, in the numbering of the file errors.
constexpr int16_t OutOfMemory = 7;

void lockWindow(Scoutly& w)
{
    platform::setMousePointer(platform::MousePointer::Hourglass);
    w.List1.clear();
    w.FindBut.setEnabled(false);
    w.SpecTB.setEnabled(false);
    w.List2.setEnabled(false);
    w.CloseBut.setEnabled(false);
    w.StopBut.setEnabled(true);
    EnableFileButtons(w, false);
    w.SearchingTB.setVisible(true);
    w.SearchingLbl.setVisible(true);
    // A hit of an earlier run is not this run's: nothing may act on it once
    // this run may have found nothing.
    if (!w.FilesOpt.value())
        w.forgetTextHit();
    // The mode switches empty the result displays and move the focus to
    // SpecTB, which the run keeps disabled: they wait for the release.
    for (platform::SSOption* option : {&w.FilesOpt, &w.TextOpt, &w.PathOpt, &w.DriveOpt})
        option->setEnabled(false);
    w.StopRequested = false;
}

void releaseWindow(Scoutly& w)
{
    platform::setMousePointer(platform::MousePointer::Default);
    w.FindBut.setEnabled(true);
    w.SpecTB.setEnabled(true);
    w.List2.setEnabled(true);
    w.StopBut.setEnabled(false);
    w.CloseBut.setEnabled(true);
    for (platform::SSOption* option : {&w.FilesOpt, &w.TextOpt, &w.PathOpt, &w.DriveOpt})
        option->setEnabled(true);
    const bool nameMode = w.FilesOpt.value();
    if (nameMode) {
        w.SearchingTB.setVisible(false);
        w.SearchingLbl.setVisible(false);
    } else if (!w.FoundTextPath.isEmpty()) {
        // The path line names the file Launch and Delete act on, the hit on
        // show, not merely the last file searched.
        w.SearchingTB.setText(w.FoundTextPath);
    }
    if (w.List1.listCount() > 0 || !w.TextTB.text().isEmpty()) {
        EnableFileButtons(w, true);
        // A selection the user made during the run is theirs to keep.
        if (nameMode && !w.List1.hasSelection())
            w.List1.setSelected(0, true);
    }
    w.FindBut.setFocus();
}

// Searches one start directory exactly once: setting Dir2 to the path it
// already holds would raise no change and search nothing, so the walk is
// called directly then, on the directory opened afresh.
void startWalk(Scoutly& w, const QString& directory)
{
    if (platform::normalizedDosPath(directory) == w.Dir2.path()) {
        const platform::DirListBox::Hold held = w.Dir2.reopen();
        WalkDirectory(w);
    } else {
        w.Dir2.setPath(directory);
    }
}

// What the walk runs while it waits for a worker. A worker may be held up
// in the system by a file system that stopped answering, which no deadline
// of the window's thread covers: when the walk has not moved on for the
// probe's time, the file system of the directory it went to last is asked
// whether it answers, and where it does not, the run ends as on a drive
// that is not ready.
class AnsweringWatch {
public:
    explicit AnsweringWatch(Scoutly& w) : m_window(w) {}

    void operator()()
    {
        platform::keepResponsive();
        const uint64_t yields = platform::yieldsSoFar();
        const auto now = std::chrono::steady_clock::now();
        if (yields != m_yields) {
            m_yields = yields;
            m_since = now;
            return;
        }
        if (now - m_since < platform::driveProbeTimeout())
            return;
        m_since = now;
        // The walk waits below the directory Dir2 went to last.
        const QString path = m_window.Dir2.path();
        std::string host;
        try {
            host = platform::DriveTable::instance().toHostUnchecked(path);
        } catch (const platform::FileError&) {
            return;
        }
        if (!platform::pathAnswers(host))
            throw platform::FileError(platform::ErrorNumber::DiskNotReady, path, QStringLiteral("no answer"));
    }

private:
    Scoutly& m_window;
    uint64_t m_yields = 0;
    std::chrono::steady_clock::time_point m_since;
};

// The text of a text run, prepared once for the run, and the workers of
// the run, attached to the window while it lasts.
class ReadAheadScope {
public:
    ReadAheadScope(Scoutly& w, bool nameMode, const QString& spec) : m_window(w)
    {
        if (!nameMode) {
            m_searcher = std::make_shared<engine::FileSearcher>(spec.toUtf8());
            w.fileSearcher = m_searcher.get();
        }
        const int threads = engine::searchThreads();
        if (threads < 2)
            return;
        engine::ReadAhead::Settings settings;
        settings.workers = threads - 1;
        settings.textMode = !nameMode;
        // What the walk enumerates: SpecTB as typed, or every file.
        settings.wildcard = nameMode ? spec : QStringLiteral("*.*");
        settings.searcher = m_searcher;
        settings.matchCase = w.MatchCaseCB.value();
        settings.userWaits = platform::userWaits;
        settings.keepAnswering = [watch = std::make_shared<AnsweringWatch>(w)] { (*watch)(); };
        m_ahead = std::make_unique<engine::ReadAhead>(std::move(settings));
        w.Dir2.setSource(m_ahead.get());
        w.readAhead = m_ahead.get();
    }
    ~ReadAheadScope()
    {
        m_window.Dir2.setSource(nullptr);
        m_window.readAhead = nullptr;
        m_window.fileSearcher = nullptr;
    }
    ReadAheadScope(const ReadAheadScope&) = delete;
    ReadAheadScope& operator=(const ReadAheadScope&) = delete;

private:
    Scoutly& m_window;
    // Shared with the workers: one may finish after the run.
    std::shared_ptr<engine::FileSearcher> m_searcher;
    std::unique_ptr<engine::ReadAhead> m_ahead;
};

// Drive mode: the root of every drive selected in List2, in list order,
// until a Stop or a declined hit.
void walkSelectedDrives(Scoutly& w)
{
    // The drives as they were selected when Find was clicked: List2 takes no
    // clicks during the run, but follows the volumes that come and go, and a
    // selected one that goes is not ready.
    QStringList selected;
    for (int i = 0; i < w.List2.listCount(); ++i) {
        if (w.List2.selected(i))
            selected << w.List2.list(i);
    }
    for (const QString& entry : selected) {
        if (w.StopRequested || w.TextFound)
            break;
        // The drive letter is the entry's third character: [-c-].
        startWalk(w, entry.mid(2, 1) + QStringLiteral(":\\"));
    }
    if (selected.isEmpty()) {
        platform::beep();
        platform::MsgBox(QStringLiteral("No drive selected."), 16, QStringLiteral("Drive Error"));
    }
}

}  // namespace

void Find(Scoutly& w)
{
    w.TextFound = false;
    const QString spec = w.SpecTB.text();
    const bool nameMode = w.FilesOpt.value();

    if (spec.isEmpty()) {
        platform::beep();
        if (nameMode)
            platform::MsgBox(QStringLiteral("No file specified."), 16, QStringLiteral("File Error"));
        else
            platform::MsgBox(QStringLiteral("No text specified."), 16, QStringLiteral("Text Error"));
        return;
    }
    if (nameMode && IllegalFileName(spec))
        return;

    // A close through the title bar waits for the run to return, and the
    // widgets catch up at the screen's rate while it goes on.
    platform::Form::BusyScope busy(w);
    platform::ScreenBatch batch(w);
    lockWindow(w);
    // Long work keeps the window answering, and a Stop during it ends the
    // run there.
    const platform::ResponsiveWork responsive([&w] { return w.StopRequested; });

    try {
        // Workers read ahead of the walk where there are cores for them;
        // they stop before anything below reports or releases.
        const ReadAheadScope ahead(w, nameMode, spec);
        if (w.PathOpt.value()) {
            // Dir1 is empty only when no drive was ready to show; the search
            // then starts on the drive that Drive1 shows, which reports that
            // it is not ready rather than walking an empty path.
            startWalk(w, w.Dir1.path().isEmpty() ? w.Drive1.drive() : w.Dir1.path());
        } else {
            walkSelectedDrives(w);
        }
    } catch (const platform::Interrupted&) {
        // Stopped in the middle of long work: the run ends there.
    } catch (const platform::FileError& error) {
        ReportFileError(error.number());
    } catch (const std::bad_alloc&) {
        ReportFileError(OutOfMemory);
    }

    releaseWindow(w);
}

void Stop(Scoutly& w)
{
    w.StopRequested = true;
}
