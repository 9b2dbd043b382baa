#pragma once

// What the reliability tests share: the window's state after a run, what a
// run did (its boxes, its hits, the files it looked at), the process's open
// descriptors and memory peak, and trees that the ordinary helpers cannot
// build (chains deeper than a path can name, many files, special nodes).

#include "app/scoutly.h"
#include "engine/read_ahead/freshness.h"
#include "platform/window/msgbox.h"
#include "support/freshness_clock.h"
#include "support/special_files.h"
#include "support/yields.h"

#include <QString>
#include <QTemporaryDir>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The file descriptors the process holds open, and where they lead, for a
// failure message.
int openDescriptorCount();
std::string openDescriptorList();

// The peak of the process's resident memory (VmHWM) in bytes, and a reset of
// that peak to the memory resident now; false when the kernel refused.
int64_t peakResidentBytes();
bool resetPeakResident();

// How far the bytes the process's allocator has handed out and not had back
// (in every arena and in blocks of their own) grew at most, sampled at every
// yield from its making on. Unlike the resident memory, it does not move
// with library pages the system dropped and faults in again.
class HeapGrowthAtYields {
public:
    HeapGrowthAtYields();
    int64_t most() const { return m_most - m_before; }

private:
    const int64_t m_before;
    int64_t m_most;
    const EveryYield m_atYield;
};

// The mode switches as a click on their option does them: turning the
// option on raises its click, whose handler switches; an option that is on
// already changes nothing.
void switchToNameMode(Scoutly& w);
void switchToTextMode(Scoutly& w);

// Checks that the window is released as a run leaves it: default pointer,
// Find, SpecTB, List2 and Close enabled, Stop disabled, the four options
// enabled, SearchingTB and its label hidden in name mode and shown in text
// mode, the focus on Find, and Launch and Delete as given (with an entry
// selected in name mode when they are enabled: the first, unless the user
// chose during the run).
void expectReleased(Scoutly& w, bool fileButtonsEnabled);

// Answers every box of a run with its first button and records it, and for
// each "Find next occurrence?" the file of the hit and the text TextTB shows.
class RunRecorder {
public:
    explicit RunRecorder(Scoutly& w);

    const std::vector<platform::MsgBoxCall>& boxes() const { return m_responder.calls(); }
    // The boxes with the given title.
    std::vector<platform::MsgBoxCall> boxesTitled(const QString& title) const;
    QStringList hitFiles;
    QStringList hitTexts;
    // Runs inside every box, before it is answered.
    std::function<void(const platform::MsgBoxCall&)> onBox;

private:
    Scoutly& m_window;
    platform::ScopedMsgBoxResponder m_responder;
};

// The files a text search looked at, in order: what SearchingTB showed at
// each yield and at the end.
class SearchedFiles {
public:
    explicit SearchedFiles(Scoutly& w) : m_window(w) {}
    // Call at every yield, and once after the run.
    void note();
    const QStringList& files() const { return m_files; }

private:
    Scoutly& m_window;
    QStringList m_files;
};

// Name and text searches as the user starts them: the pattern or text typed
// into SpecTB, then Find.
QStringList findNames(Scoutly& w, const QString& pattern);
void findText(Scoutly& w, const QString& text);

// A chain of nested directories below a host directory, built and removed
// one level at a time through descriptors, so that it may go deeper than
// any path can name. Files are placed at chosen levels (1 is the first
// directory of the chain).
class DirectoryChain {
public:
    struct File {
        size_t level;
        std::string name;
        std::string content;
    };
    DirectoryChain(const std::string& base, std::vector<std::string> names, std::vector<File> files);
    ~DirectoryChain();
    DirectoryChain(const DirectoryChain&) = delete;
    DirectoryChain& operator=(const DirectoryChain&) = delete;

    // The DOS path of a level below the drive root that base is mapped to
    // ("C:\d1\d2"), and of a file at it.
    QString dosDirectory(size_t level) const;
    QString dosFile(const File& file) const;
    // The length of the host path of a level.
    size_t hostLength(size_t level) const;

private:
    std::string m_base;
    std::vector<std::string> m_names;
    std::vector<File> m_files;
};

// A temporary directory on a memory file system where there is one
// (/dev/shm), else in the usual place: for trees whose cost is all the file
// system's, such as a hundred thousand files or a 4 GiB hole to read.
class MemoryScratch {
public:
    MemoryScratch();
    ~MemoryScratch();
    MemoryScratch(const MemoryScratch&) = delete;
    MemoryScratch& operator=(const MemoryScratch&) = delete;

    std::string root() const { return m_root; }
    std::string host(const std::string& relative) const { return m_root + "/" + relative; }
    // Maps it as the only drive of the drive table.
    void mapAsDrive(char letter) const;

private:
    QTemporaryDir m_dir;
    std::string m_root;
};

// Runs the current test again in a child process of this test program,
// with the variable set to the value in its environment, and checks that the
// child passed it: for what needs another user or a namespace of its own.
// The child sees the variable and does its part.
void rerunInChild(const char* variable, const QString& value);
// Gives up the superuser's privileges for good, becoming the nobody user
// and group; false when the system refuses.
bool becomeNobody();

// Regular empty files in a directory, made through one descriptor.
void makeEmptyFiles(const std::string& directory, const std::vector<std::string>& names);
