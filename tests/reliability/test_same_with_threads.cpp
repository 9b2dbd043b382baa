// A search shows the same whether it runs on the window's thread alone or
// with workers reading ahead: the same List1 entries in the same order, the
// same questions with the same text around each hit and the same file
// information, the same boxes, the same window at the end and the same
// files on disk afterwards. Each scenario is made from a seed: a random tree
// (names that wildcards and the skipped types care about, hidden names,
// files that cannot be read or entered, links and FIFOs, sizes around the
// reads of a large file, hits at and across their borders and in the other
// case), a fault of the seam on one name, and what the user does at the
// walk's yields and in the questions (Stop, a click on an entry, a Match
// Case change, a file removed, replaced or written over, a declined hit).
// It runs once on one thread and again on several, and the transcripts must
// be equal.
//
// What the user does is keyed to what the window shows, never to time: the
// run on one thread picks the yields, and each is known to the other runs
// by what the window showed there (the entries so far, the questions so
// far, the path in SearchingTB) and how often it had shown just that.
//
// SCOUTLY_SAME_SEEDS sets how many seeds run (from SCOUTLY_SAME_FIRST_SEED,
// or only SCOUTLY_SAME_SEED), SCOUTLY_SAME_THREADS the thread counts
// ("4,15"), SCOUTLY_SAME_REPEAT how often each runs: for soaking.

#include "app/mode_switches.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_error.h"
#include "platform/drive/sys_calls.h"
#include "reliability/reliability_support.h"
#include "engine/text/text_scanner.h"
#include "support/window_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::MsgBoxAnswer::No;
using platform::MsgBoxAnswer::Yes;
using platform::sys::Call;

const QString NextQuestion = QStringLiteral("Find next occurrence?");
const QString DeleteQuestion = QStringLiteral("Are you sure want to delete these files?");
constexpr size_t Chunk = textsearch::ChunkSize;

// A small generator of its own (splitmix64), so that a seed makes the same
// scenario with any standard library.
class Dice {
public:
    explicit Dice(uint64_t seed) : m_state(seed) {}
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
    bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
    template <typename T>
    const T& pick(const std::vector<T>& from)
    {
        return from[below(from.size())];
    }

private:
    uint64_t m_state;
};

struct Entry {
    enum class Kind { Directory, File, Link, Fifo };
    Kind kind = Kind::File;
    std::string path;     // from the scratch root, as the host names it: "c/sub/a.txt"
    std::string content;  // a file's bytes
    std::string target;   // a link's, as written
    mode_t mode = 0;      // 0: the usual, 0755 or 0644
    bool plain = true;    // it and every directory above it have the usual mode
    std::string planted;  // what was put in it, for the description
};

struct Action {
    // Vanish removes a file; Replace removes it and makes another under its
    // name, Rewrite writes over it in place, both with bytes that hold no
    // search text and are of another length.
    enum class Kind { Stop, Click, Unselect, MatchCase, Vanish, Replace, Rewrite };
    Kind kind = Kind::Stop;
    // The nth yield of the run on one thread; for a change to a file the
    // nth yield just after a file of `directory`, whose listing the walk
    // holds then.
    int yield = 0;
    size_t entry = 0;         // Click, Unselect: which entry, modulo the count
    std::string directory;    // a change: where the walk is
    std::string victim;       // a change: the file changed, in that directory
    std::string replacement;  // Replace, Rewrite: its new bytes
};

// A change to the disk made while a question waits for the user: anywhere
// in the tree, since every run is paused there alike and whatever was read
// ahead before it no longer counts as it is.
struct QuestionChange {
    enum class Kind { AddText, NewFile, NewFolder, RemoveFile, RemoveFolder, RewriteKeepingTime };
    Kind kind = Kind::AddText;
    std::string path;  // the file or folder changed, or the folder something is made in
    std::string text;  // what is added or written
};

struct Answer {
    bool yes = true;
    bool toggleMatchCase = false;
    bool stop = false;
    std::optional<QuestionChange> change;
};

struct Scenario {
    uint64_t seed = 0;
    bool textMode = false;
    bool driveMode = false;
    std::vector<char> drives;
    std::vector<std::string> folders;  // of each drive in the scratch; not there: not ready
    std::vector<bool> selected;        // drive mode: the List2 entries selected
    QString start = QStringLiteral("C:\\");
    QString spec;
    bool matchCase = false;
    std::vector<Entry> entries;  // parents before children
    std::optional<platform::sys::FaultPlan> fault;
    std::vector<Action> actions;
    std::vector<Answer> answers;       // to the questions in order; Yes after them
    std::vector<size_t> toggledAfter;  // name mode: entries clicked after the run
    bool deleteAfter = false;
    bool confirmDelete = true;
    // Then Find once more in the same window, with every question answered
    // Yes.
    bool findAgain = false;
};

// Where an action fired in the run on one thread: what the window showed,
// and how often it had shown just that by then.
struct Trigger {
    QString signature;
    int occurrence = 0;
};

struct Seen {
    QStringList transcript;
    QStringList yields;
    std::vector<std::optional<Trigger>> triggers;  // one per action
};

// ---------------------------------------------------------------- the tree

const std::vector<std::string> FileStems = {
    "a",
    "B",
    "readme",
    "\xc3\x84rger",
    "notes",
    "x y",
    "q",
    "LONGFILENAME1",
    "k~1",
    "Zed",
    "-dash",
    "e\xff"
    "bad",
    "mIxEd",
    "\xc3\x9f",
    "1",
    "back\\slash",
};
const std::vector<std::string> Extensions = {
    "",  ".txt", ".TXT", ".Txt", ".exe", ".DLL",  ".zip", ".ad",  ".tx",
    ".", ".md",  ".b.c", ".Inf", ".log", ".text", ".t",   ".txt", ".TXT",
};
const std::vector<std::string> DirectoryNames = {
    "sub",
    "Docs",
    "a b",
    "\xc3\xa4rger",
    "x.y",
    "LONGDIRECTORY",
    "z",
    "Zeta",
    "lib",
    "dir.exe",
    "ALPHA",
    "alpha",
    "b~1",
    "e\xfe"
    "x",
};
const std::vector<std::string> Patterns = {
    "*.*",   "*.txt", "*.TXT",       "?.txt", "a*.*", "*.",    "*",
    "*.t?t", "*.exe", "\xc3\xa4*.*", "R*",    "*.b",  "x y.*",
};
const std::vector<std::string> Texts = {
    "marker",       "MarKer",
    "\xc3\x84rger", "\xd0\xb6\xd1\x83\xd0\xba",
    "\xc2\xa7",     "needle in the hay",
    "xq",           "a search text that is longer than most of the lines here",
};

// Letters, blanks and line ends, now and then a NUL, an upper-case letter or
// the lead byte of a two-byte letter: every text is rare in it.
std::string filler(Dice& dice, size_t size)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz abcdefghij\n";
    std::string bytes(size, ' ');
    for (char& c : bytes) {
        const uint64_t r = dice.next();
        switch (r % 64) {
            case 0:
                c = '\0';
                break;
            case 1:
                c = '\xc3';
                break;
            case 2:
                c = static_cast<char>('A' + (r >> 8) % 26);
                break;
            default:
                c = Letters[(r >> 8) % (sizeof Letters - 1)];
        }
    }
    return bytes;
}

std::string otherCase(const std::string& text, Dice& dice, bool mixed)
{
    QString folded = QString::fromUtf8(text);
    for (QChar& c : folded) {
        if (mixed && dice.chance(50))
            continue;
        c = c.isUpper() ? c.toLower() : c.toUpper();
    }
    return folded.toUtf8().toStdString();
}

// A file's bytes for a text search: of a size around the reads of a large
// file now and then, with the text (or its other case, or nearly the text)
// put somewhere, at a read's border or across one.
std::string textContent(Dice& dice, const std::string& text, std::string& planted)
{
    const size_t sizeClass = dice.below(100);
    size_t size = sizeClass < 60   ? dice.below(300)
                  : sizeClass < 85 ? 300 + dice.below(5000)
                  : sizeClass < 95 ? Chunk - 300 + dice.below(4600)
                                   : 2 * Chunk - 200 + dice.below(2 * Chunk);
    std::string bytes = filler(dice, size);
    // An empty text (a search that is refused) has nothing to plant.
    const int plants = !text.empty() && dice.chance(45) ? 1 + static_cast<int>(dice.below(2)) : 0;
    for (int i = 0; i < plants; ++i) {
        std::string what;
        const size_t variant = dice.below(100);
        if (variant < 55)
            what = text;
        else if (variant < 80)
            what = otherCase(text, dice, dice.chance(50));
        else {
            what = text;
            what.back() = static_cast<char>(what.back() ^ 1);
        }
        if (what.size() > bytes.size())
            continue;
        size_t at = 0;
        const size_t where = dice.below(100);
        if (where < 10) {
            at = 0;
        } else if (where < 25) {
            at = bytes.size() - what.size();
        } else if (where < 60 && bytes.size() > Chunk + what.size()) {
            // Ending at, starting at or crossing a border between two reads.
            const size_t border = Chunk * (1 + dice.below(bytes.size() / Chunk));
            const size_t before = dice.below(what.size() + 1);
            at = std::min(border - before, bytes.size() - what.size());
        } else {
            at = dice.below(bytes.size() - what.size() + 1);
        }
        bytes.replace(at, what.size(), what);
        planted += (planted.empty() ? "" : ",") + std::to_string(at) + (what == text ? "=" : "~") +
                   std::to_string(what.size());
    }
    return bytes;
}

std::string lastName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The DOS path of a scratch path: "c/sub/a.txt" is C:\sub\a.txt.
QString dosPathOf(const std::string& path)
{
    QString dos =
        QString(QChar::fromLatin1(static_cast<char>(std::toupper(path[0])))) + QStringLiteral(":\\");
    std::string rest = path.size() > 2 ? path.substr(2) : std::string();
    bool first = true;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        dos += (first ? QString() : QStringLiteral("\\")) + platform::hostNameToDos(name);
        first = false;
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    }
    return dos;
}

void makeDirectory(Dice& dice, Scenario& s, const std::string& path, int depth, bool plain, bool asUser)
{
    std::set<std::string> used;
    const auto unique = [&](const std::string& base) {
        std::string name = base;
        for (int i = 1; !used.insert(name).second; ++i)
            name = std::to_string(i) + base;
        return name;
    };
    const auto hidden = [&](std::string name) { return dice.chance(6) ? "." + name : name; };
    // Now and then more files than a search holds ahead, or more
    // subdirectories than it reads ahead, in one directory.
    const size_t size = dice.below(100);
    const bool huge = size < 1 && depth == 0;
    const size_t fileCount = huge       ? 2100 + dice.below(500)
                             : size < 6 ? 40 + dice.below(120)
                                        : dice.below(depth == 0 ? 8 : 6);
    const bool wide = depth == 0 && dice.chance(2);
    std::vector<std::string> files;
    for (size_t i = 0; i < fileCount; ++i) {
        Entry file;
        file.path = path + "/" + unique(hidden(dice.pick(FileStems) + dice.pick(Extensions)));
        const size_t kind = dice.below(100);
        if (kind < 6 && !files.empty()) {
            file.kind = Entry::Kind::Link;
            file.target = dice.chance(70) ? dice.pick(files) : dice.chance(50) ? "nowhere" : "..";
        } else if (kind < 9) {
            file.kind = Entry::Kind::Fifo;
        } else {
            file.kind = Entry::Kind::File;
            if (s.textMode && !huge) {
                file.content = textContent(dice, s.spec.toStdString(), file.planted);
            } else {
                // Small files, the text in a few, where there are thousands.
                file.content = filler(dice, dice.below(400));
                if (s.textMode && dice.chance(3)) {
                    file.content += s.spec.toStdString();
                    file.planted = "end";
                }
            }
            if (asUser && dice.chance(7))
                file.mode = dice.chance(50) ? 0000 : 0200;
            files.push_back(lastName(file.path));
        }
        file.plain = plain && file.mode == 0;
        s.entries.push_back(file);
    }
    const size_t directoryCount = wide        ? 260 + dice.below(60)
                                  : depth < 3 ? dice.below(depth == 0 ? 4 : 3)
                                              : 0;
    for (size_t i = 0; i < directoryCount; ++i) {
        Entry directory;
        directory.kind = Entry::Kind::Directory;
        directory.path = path + "/" + unique(hidden(dice.pick(DirectoryNames)));
        if (asUser && dice.chance(7)) {
            static const std::vector<mode_t> modes = {0000, 0100, 0300, 0400, 0500, 0600};
            directory.mode = dice.pick(modes);
        }
        directory.plain = plain && directory.mode == 0;
        s.entries.push_back(directory);
        makeDirectory(dice, s, directory.path, wide ? 3 : depth + 1, directory.plain, asUser);
    }
}

Scenario makeScenario(uint64_t seed, bool asUser)
{
    Dice dice(seed);
    Scenario s;
    s.seed = seed;
    s.textMode = dice.chance(55);
    s.driveMode = dice.chance(30);
    if (s.textMode) {
        s.spec = dice.chance(3) ? QString() : QString::fromStdString(dice.pick(Texts));
        s.matchCase = dice.chance(35);
    } else {
        s.spec = dice.chance(3)   ? QString()
                 : dice.chance(3) ? QStringLiteral("TOOLONGNAME.txt")
                                  : QString::fromStdString(dice.pick(Patterns));
    }

    s.drives = {'c'};
    if (s.driveMode) {
        s.drives.push_back('d');
        if (dice.chance(50))
            s.drives.push_back('e');
        if (dice.chance(15))
            s.drives.push_back('f');
    }
    for (const char letter : s.drives) {
        const bool missing = letter == 'f';
        s.folders.push_back(missing ? "missing-f" : std::string(1, letter));
        s.selected.push_back(dice.chance(70));
        if (missing)
            continue;
        Entry root;
        root.kind = Entry::Kind::Directory;
        root.path = std::string(1, letter);
        s.entries.push_back(root);
        makeDirectory(dice, s, root.path, 0, true, asUser);
    }
    if (s.driveMode && dice.chance(20)) {
        // A drive whose root lies inside another drive's tree: each walk
        // leaves the other drive's root out.
        std::vector<std::string> inside;
        for (const Entry& e : s.entries) {
            if (e.kind == Entry::Kind::Directory && e.plain && e.path.rfind("c/", 0) == 0)
                inside.push_back(e.path);
        }
        if (!inside.empty()) {
            s.drives.push_back('g');
            s.folders.push_back(dice.pick(inside));
            s.selected.push_back(dice.chance(80));
        }
    }

    if (!s.driveMode && dice.chance(40)) {
        std::vector<const Entry*> starts;
        for (const Entry& e : s.entries) {
            if (e.kind == Entry::Kind::Directory && e.plain && e.path.rfind("c/", 0) == 0 &&
                e.path.find("/.") == std::string::npos)
                starts.push_back(&e);
        }
        if (!starts.empty())
            s.start = dosPathOf(dice.pick(starts)->path);
    }

    // A fault of the seam on every call of one kind on one name, whichever
    // thread makes it: a fault at the nth call would strike another call
    // once workers share the calls.
    if (dice.chance(45)) {
        std::vector<std::string> files, directories;
        for (const Entry& e : s.entries) {
            if (e.kind == Entry::Kind::Directory)
                directories.push_back(lastName(e.path));
            else if (e.kind == Entry::Kind::File || e.kind == Entry::Kind::Link)
                files.push_back(lastName(e.path));
        }
        static const std::vector<int> errors = {EIO,    ENODEV, ENOMEDIUM, ENOSPC, EEXIST,
                                                EACCES, EPERM,  ENOENT,    ELOOP};
        const size_t kind = dice.below(100);
        const Call call = kind < 35   ? Call::OpenFile
                          : kind < 55 ? Call::OpenDirectory
                          : kind < 60 ? Call::Access
                          : kind < 85 ? Call::Stat
                                      : Call::Unlink;
        // The check that a subdirectory may be entered names it ".": that
        // fault strikes every subdirectory, the first one the walk enters
        // reports it.
        const std::vector<std::string> dot = {"."};
        const std::vector<std::string>& names = call == Call::OpenDirectory ? directories
                                                : call == Call::Access      ? dot
                                                                            : files;
        if (!names.empty())
            s.fault = platform::sys::FaultPlan{call, 0, dice.pick(errors), dice.pick(names)};
    }

    const int yieldsAtMost = static_cast<int>(s.entries.size()) + 2;
    const size_t actionCount = dice.below(4);
    for (size_t i = 0; i < actionCount; ++i) {
        Action action;
        const size_t kind = dice.below(100);
        if (kind < 25)
            action.kind = Action::Kind::Stop;
        else if (s.textMode)
            action.kind = Action::Kind::MatchCase;
        else
            action.kind = kind < 75 ? Action::Kind::Click : Action::Kind::Unselect;
        // Early in the run half of the time, where every run gets to.
        const size_t within = dice.chance(50) ? std::min(12, yieldsAtMost) : yieldsAtMost;
        action.yield = 1 + static_cast<int>(dice.below(within));
        action.entry = dice.below(1000);
        s.actions.push_back(action);
    }
    if (dice.chance(30)) {
        // A file removed or changed while the walk is among the files of its
        // directory: one it has passed, or one still ahead of it. Only
        // there: a directory the walk has not come to may have been listed
        // ahead a moment before the change, and whether it was is a race of
        // the disk with the search, not something both runs see alike. The
        // new bytes never hold the text: a file that had none when a worker
        // searched it is taken as searched, whatever it holds by the time
        // the walk comes to it.
        std::map<std::string, std::vector<std::string>> filesIn;
        for (const Entry& e : s.entries) {
            if (e.kind == Entry::Kind::File && e.plain && lastName(e.path)[0] != '.')
                filesIn[parentPath(e.path)].push_back(e.path);
        }
        std::vector<std::string> candidates;
        for (const auto& [directory, files] : filesIn) {
            if (files.size() >= 2)
                candidates.push_back(directory);
        }
        if (!candidates.empty()) {
            Action change;
            const size_t kind = dice.below(3);
            change.kind = kind == 0   ? Action::Kind::Vanish
                          : kind == 1 ? Action::Kind::Replace
                                      : Action::Kind::Rewrite;
            change.directory = dice.pick(candidates);
            change.victim = dice.pick(filesIn[change.directory]);
            change.yield = 1 + static_cast<int>(dice.below(filesIn[change.directory].size()));
            size_t oldSize = 0;
            for (const Entry& e : s.entries) {
                if (e.path == change.victim)
                    oldSize = e.content.size();
            }
            change.replacement.assign(oldSize + 1 + dice.below(300), ' ');
            for (char& c : change.replacement)
                c = "0123456789 \n"[dice.below(12)];
            s.actions.push_back(change);
        }
    }

    std::vector<std::string> plainFiles;
    std::vector<std::string> plainFolders;
    for (const Entry& e : s.entries) {
        if (!e.plain || lastName(e.path)[0] == '.')
            continue;
        if (e.kind == Entry::Kind::File)
            plainFiles.push_back(e.path);
        else if (e.kind == Entry::Kind::Directory)
            plainFolders.push_back(e.path);
    }
    for (int i = 0; i < 12; ++i) {
        Answer answer;
        answer.yes = !dice.chance(20);
        answer.toggleMatchCase = dice.chance(12);
        answer.stop = dice.chance(6);
        if (dice.chance(25)) {
            QuestionChange change;
            change.kind = static_cast<QuestionChange::Kind>(dice.below(6));
            change.text = " " + s.spec.toStdString() + " ";
            const bool onFolder = change.kind == QuestionChange::Kind::NewFile ||
                                  change.kind == QuestionChange::Kind::NewFolder ||
                                  change.kind == QuestionChange::Kind::RemoveFolder;
            const std::vector<std::string>& from = onFolder ? plainFolders : plainFiles;
            if (!from.empty()) {
                change.path = dice.pick(from);
                answer.change = change;
            }
        }
        s.answers.push_back(answer);
    }
    if (!s.textMode && dice.chance(50)) {
        for (size_t i = dice.below(4); i > 0; --i)
            s.toggledAfter.push_back(dice.below(1000));
    }
    s.deleteAfter = dice.chance(50);
    s.confirmDelete = dice.chance(85);
    s.findAgain = dice.chance(25);
    return s;
}

std::string describe(const Scenario& s)
{
    std::ostringstream out;
    out << "seed " << s.seed << ": " << (s.textMode ? "text" : "names") << " '" << s.spec.toStdString() << "'"
        << (s.matchCase ? " match case" : "") << ", "
        << (s.driveMode ? "drives" : "path " + s.start.toStdString()) << "\n";
    for (size_t i = 0; i < s.drives.size(); ++i)
        out << "  drive " << s.drives[i] << " on " << s.folders[i] << (s.selected[i] ? ", selected" : "")
            << "\n";
    if (s.fault)
        out << "  fault: call " << static_cast<int>(s.fault->call) << " on '" << s.fault->name << "' errno "
            << s.fault->err << "\n";
    for (const Action& a : s.actions) {
        static const char* names[] = {"Stop",   "Click",   "Unselect", "MatchCase",
                                      "Vanish", "Replace", "Rewrite"};
        out << "  at yield " << a.yield << ": " << names[static_cast<int>(a.kind)];
        if (!a.victim.empty())
            out << " " << a.victim << " (among the files of " << a.directory << ")";
        else if (a.kind == Action::Kind::Click || a.kind == Action::Kind::Unselect)
            out << " entry " << a.entry;
        out << "\n";
    }
    out << "  answers:";
    for (const Answer& a : s.answers) {
        static const char* changes[] = {"add-text",    "new-file",      "new-folder",
                                        "remove-file", "remove-folder", "rewrite"};
        out << " " << (a.yes ? "Y" : "N") << (a.toggleMatchCase ? "m" : "") << (a.stop ? "s" : "");
        if (a.change)
            out << "[" << changes[static_cast<int>(a.change->kind)] << " " << a.change->path << "]";
    }
    out << "\n  after: " << s.toggledAfter.size() << " clicks" << (s.deleteAfter ? ", Delete" : "")
        << (s.confirmDelete ? "" : " (No)") << (s.findAgain ? ", Find again" : "") << "\n";
    for (const Entry& e : s.entries) {
        static const char* kinds[] = {"dir ", "file", "link", "fifo"};
        out << "  " << kinds[static_cast<int>(e.kind)] << " " << e.path;
        if (e.kind == Entry::Kind::File)
            out << " (" << e.content.size() << " bytes" << (e.planted.empty() ? "" : ", text at " + e.planted)
                << ")";
        if (e.kind == Entry::Kind::Link)
            out << " -> " << e.target;
        if (e.mode != 0)
            out << " mode " << std::oct << e.mode << std::dec;
        out << "\n";
    }
    return out.str();
}

// Makes the tree, every file last modified at the same moment, then takes
// the permissions away, the deepest first.
void buildTree(const std::string& root, const Scenario& s)
{
    const struct timespec when[2] = {{1700000000, 0}, {1700000000, 0}};
    for (const Entry& e : s.entries) {
        const std::string host = root + "/" + e.path;
        bool made = true;
        switch (e.kind) {
            case Entry::Kind::Directory:
                made = ::mkdir(host.c_str(), 0755) == 0;
                break;
            case Entry::Kind::File: {
                std::ofstream out(host, std::ios::binary);
                out << e.content;
                made = static_cast<bool>(out);
                break;
            }
            case Entry::Kind::Link:
                made = ::symlink(e.target.c_str(), host.c_str()) == 0;
                break;
            case Entry::Kind::Fifo:
                made = makeFifo(host);
                break;
        }
        if (!made)
            throw std::runtime_error("cannot make " + host + ": " + std::strerror(errno));
        if (e.kind == Entry::Kind::File)
            ::utimensat(AT_FDCWD, host.c_str(), when, 0);
    }
    for (auto it = s.entries.rbegin(); it != s.entries.rend(); ++it) {
        if (it->mode != 0)
            ::chmod((root + "/" + it->path).c_str(), it->mode);
    }
}

// Gives the permissions back, the highest first, so that the tree can go.
void restoreModes(const std::string& root, const Scenario& s)
{
    for (const Entry& e : s.entries) {
        if (e.mode != 0)
            ::chmod((root + "/" + e.path).c_str(), e.kind == Entry::Kind::Directory ? 0755 : 0644);
    }
}

// ------------------------------------------------------------ what is seen

QString yesNo(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QStringList windowState(Scoutly& w)
{
    QStringList lines;
    lines
        << QStringLiteral("List1: %1 entries, current %2").arg(w.List1.listCount()).arg(w.List1.listIndex());
    for (int i = 0; i < w.List1.listCount(); ++i)
        lines << (w.List1.selected(i) ? QStringLiteral("  [x] ") : QStringLiteral("  [ ] ")) +
                     w.List1.list(i);
    lines << QStringLiteral("TextTB: ") + w.TextTB.text();
    lines << QStringLiteral("FileInfo3DPan: ") + w.FileInfo3DPan.caption();
    lines << QStringLiteral("SearchingTB: '%1' shown %2")
                 .arg(w.SearchingTB.text(), yesNo(w.SearchingTB.visible()));
    lines << QStringLiteral("hit: ") + w.FoundTextPath;
    lines
        << QStringLiteral(
               "enabled: Find %1 Stop %2 Close %3 Launch %4 Delete %5 SpecTB %6 List2 %7 options %8%9%10%11")
               .arg(yesNo(w.FindBut.enabled()), yesNo(w.StopBut.enabled()), yesNo(w.CloseBut.enabled()),
                    yesNo(w.LaunchBut.enabled()), yesNo(w.DeleteBut.enabled()), yesNo(w.SpecTB.enabled()),
                    yesNo(w.List2.enabled()), yesNo(w.FilesOpt.enabled()), yesNo(w.TextOpt.enabled()))
               .arg(yesNo(w.PathOpt.enabled()), yesNo(w.DriveOpt.enabled()));
    lines << QStringLiteral("StopRequested %1 TextFound %2 MatchCase %3")
                 .arg(yesNo(w.StopRequested), yesNo(w.TextFound), yesNo(w.MatchCaseCB.value()));
    return lines;
}

QStringList diskState(const std::string& root, const Scenario& s)
{
    QStringList lines;
    for (const Entry& e : s.entries) {
        const std::string host = root + "/" + e.path;
        struct stat st;
        QString line = QString::fromStdString(e.path) + QStringLiteral(": ");
        if (::lstat(host.c_str(), &st) != 0) {
            line += QString::fromLatin1(std::strerror(errno));
        } else if (e.kind == Entry::Kind::File) {
            std::ifstream in(host, std::ios::binary);
            const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            line += QStringLiteral("%1 bytes%2")
                        .arg(st.st_size)
                        .arg(!in.is_open()      ? QString()
                             : now == e.content ? QStringLiteral(", as made")
                                                : QStringLiteral(", changed"));
        } else {
            line += QStringLiteral("there");
        }
        lines << line;
    }
    return lines;
}

// The directory of a DOS path, "C:\" for a file at the root.
QString parentOf(const QString& dosPath)
{
    const qsizetype slash = dosPath.lastIndexOf(u'\\');
    return slash <= 2 ? dosPath.left(3) : dosPath.left(slash);
}

// Makes a change of a question and says what it did.
QString changeDisk(const std::string& root, const QuestionChange& change)
{
    const std::string host = root + "/" + change.path;
    std::error_code error;
    bool done = false;
    switch (change.kind) {
        case QuestionChange::Kind::AddText: {
            std::ofstream out(host, std::ios::binary | std::ios::app);
            out << change.text;
            done = static_cast<bool>(out);
            break;
        }
        case QuestionChange::Kind::NewFile:
            done = static_cast<bool>(std::ofstream(host + "/zz-new.txt") << change.text);
            break;
        case QuestionChange::Kind::NewFolder:
            done = std::filesystem::create_directory(host + "/zz-new-folder", error) &&
                   static_cast<bool>(std::ofstream(host + "/zz-new-folder/new.txt") << change.text);
            break;
        case QuestionChange::Kind::RemoveFile:
            done = ::unlink(host.c_str()) == 0;
            break;
        case QuestionChange::Kind::RemoveFolder:
            done = std::filesystem::remove_all(host, error) > 0;
            break;
        case QuestionChange::Kind::RewriteKeepingTime: {
            // The same length, the text at its start where it fits, the
            // modification time put back: only the change time tells.
            struct stat before;
            if (::stat(host.c_str(), &before) != 0)
                break;
            std::string bytes(static_cast<size_t>(before.st_size), 'x');
            bytes.replace(0, std::min(bytes.size(), change.text.size()), change.text.substr(0, bytes.size()));
            std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            done = ::utimensat(AT_FDCWD, host.c_str(), times, 0) == 0;
            break;
        }
    }
    // What a change writes carries another moment than the tree's, the same
    // in every run.
    const struct timespec when[2] = {{1700007200, 0}, {1700007200, 0}};
    for (const char* made : {"", "/zz-new.txt", "/zz-new-folder/new.txt"}) {
        if (change.kind != QuestionChange::Kind::RewriteKeepingTime &&
            change.kind != QuestionChange::Kind::RemoveFile)
            ::utimensat(AT_FDCWD, (host + made).c_str(), when, AT_SYMLINK_NOFOLLOW);
    }
    return QStringLiteral("changed %1: %2").arg(QString::fromStdString(change.path), done ? "yes" : "no");
}

// One run of a scenario on a number of threads. The run on one thread fires
// each action at its yield and notes where that was; the others are given
// those triggers and fire each action where the window shows the same.
Seen runOnce(const Scenario& s, int threads, const std::vector<std::optional<Trigger>>* keyed)
{
    // On a memory file system every other seed, else on the disk, which
    // gives a removed file's inode number to the next file made.
    std::optional<MemoryScratch> memory;
    std::optional<TempTree> disk;
    if (s.seed % 2 == 0)
        memory.emplace();
    else
        disk.emplace();
    const std::string root = memory ? memory->root() : disk->root();
    buildTree(root, s);
    std::vector<platform::Drive> drives;
    for (size_t i = 0; i < s.drives.size(); ++i)
        drives.push_back({s.drives[i], root + "/" + s.folders[i]});
    platform::DriveTable::instance().setDrives(drives);
    const ScopedThreads onThreads(threads);

    Seen run;
    run.triggers.resize(s.actions.size());
    {
        Scoutly w;
        if (s.textMode)
            switchToTextMode(w);
        if (s.driveMode) {
            w.DriveOpt.setValue(true);
            SwitchToDriveMode(w);
            for (size_t i = 0; i < s.selected.size(); ++i) {
                if (s.selected[i])
                    w.List2.setSelected(static_cast<int>(i), true);
            }
        } else {
            w.Dir1.setPath(s.start);
        }
        w.MatchCaseCB.setValue(s.matchCase);
        w.SpecTB.setText(s.spec);

        size_t questions = 0;
        platform::ScopedMsgBoxResponder boxes([&](const platform::MsgBoxCall& call) {
            QString line = QStringLiteral("box %1 '%2': %3").arg(call.type).arg(call.title, call.text);
            if (call.text == NextQuestion) {
                run.transcript << line + QStringLiteral(
                                             " | TextTB '%1' | info '%2' | SearchingTB '%3' | hit '%4'")
                                             .arg(w.TextTB.text(), w.FileInfo3DPan.caption(),
                                                  w.SearchingTB.text(), w.FoundTextPath);
                const Answer answer = questions < s.answers.size() ? s.answers[questions] : Answer{};
                ++questions;
                if (answer.toggleMatchCase) {
                    w.MatchCaseCB.setValue(!w.MatchCaseCB.value());
                    run.transcript << QStringLiteral("  Match Case %1 during the question")
                                          .arg(yesNo(w.MatchCaseCB.value()));
                }
                if (answer.stop) {
                    w.StopBut.click();
                    run.transcript << QStringLiteral("  Stop during the question");
                }
                if (answer.change)
                    run.transcript
                        << QStringLiteral("  %1 during the question").arg(changeDisk(root, *answer.change));
                return answer.yes ? Yes : No;
            }
            run.transcript << line + QStringLiteral(" | entries %1 | SearchingTB '%2' | info '%3'")
                                         .arg(w.List1.listCount())
                                         .arg(w.SearchingTB.text(), w.FileInfo3DPan.caption());
            if (call.text == DeleteQuestion)
                return s.confirmDelete ? Yes : No;
            return platform::defaultAnswer(call.type);
        });

        const auto fire = [&](size_t index) {
            const Action& a = s.actions[index];
            const int count = w.List1.listCount();
            switch (a.kind) {
                case Action::Kind::Stop:
                    run.transcript << QStringLiteral("Stop");
                    w.StopBut.click();
                    break;
                case Action::Kind::Click:
                case Action::Kind::Unselect:
                    if (count == 0) {
                        run.transcript << QStringLiteral("nothing to click");
                        break;
                    }
                    w.List1.setSelected(static_cast<int>(a.entry % static_cast<size_t>(count)),
                                        a.kind == Action::Kind::Click);
                    run.transcript << QStringLiteral("clicked %1 of %2: info '%3'")
                                          .arg(a.entry % static_cast<size_t>(count))
                                          .arg(count)
                                          .arg(w.FileInfo3DPan.caption());
                    break;
                case Action::Kind::MatchCase:
                    w.MatchCaseCB.setValue(!w.MatchCaseCB.value());
                    run.transcript << QStringLiteral("Match Case %1").arg(yesNo(w.MatchCaseCB.value()));
                    break;
                case Action::Kind::Vanish:
                case Action::Kind::Replace:
                case Action::Kind::Rewrite: {
                    const std::string host = root + "/" + a.victim;
                    bool done = a.kind == Action::Kind::Rewrite || ::unlink(host.c_str()) == 0;
                    if (done && a.kind != Action::Kind::Vanish) {
                        std::ofstream out(host, std::ios::binary | std::ios::trunc);
                        out << a.replacement;
                        out.close();
                        done = static_cast<bool>(out);
                        // Another moment than the tree's, the same in every run.
                        const struct timespec when[2] = {{1700003600, 0}, {1700003600, 0}};
                        ::utimensat(AT_FDCWD, host.c_str(), when, 0);
                    }
                    run.transcript << QStringLiteral("changed %1: %2")
                                          .arg(QString::fromStdString(a.victim), yesNo(done));
                    break;
                }
            }
        };

        std::optional<platform::sys::ScopedFault> fault;
        if (s.fault)
            fault.emplace(*s.fault);
        int yield = 0;
        std::map<QString, int> seen;
        std::vector<int> amongFiles(s.actions.size(), 0);
        std::vector<bool> fired(s.actions.size(), false);
        QString lastShown;
        int lastCount = 0;
        {
            const EveryYield watch([&] {
                ++yield;
                const QString shown = w.SearchingTB.text();
                const int count = w.List1.listCount();
                const QString signature =
                    QStringLiteral("entries %1, questions %2, '%3'").arg(count).arg(questions).arg(shown);
                const int occurrence = ++seen[signature];
                run.yields << signature + QStringLiteral(" #%1").arg(occurrence);
                // The directory of the file the walk has just passed, if it
                // has: text mode shows each file's path, name mode adds its
                // entry.
                QString passedIn;
                if (s.textMode && shown != lastShown && parentOf(shown) != shown)
                    passedIn = parentOf(shown);
                if (!s.textMode && count == lastCount + 1)
                    passedIn = parentOf(w.List1.list(count - 1).mid(3));
                lastShown = shown;
                lastCount = count;
                for (size_t i = 0; i < s.actions.size(); ++i) {
                    if (fired[i])
                        continue;
                    const Action& a = s.actions[i];
                    bool now = false;
                    if (keyed) {
                        const std::optional<Trigger>& trigger = (*keyed)[i];
                        now = trigger && trigger->signature == signature && trigger->occurrence == occurrence;
                    } else if (!a.victim.empty()) {
                        now = !passedIn.isEmpty() && passedIn == dosPathOf(a.directory) &&
                              ++amongFiles[i] == a.yield;
                    } else {
                        now = yield == a.yield;
                    }
                    if (now) {
                        fired[i] = true;
                        run.triggers[i] = Trigger{signature, occurrence};
                        fire(i);
                    }
                }
            });
            w.FindBut.click();
        }
        run.transcript << QStringLiteral("-- released");
        run.transcript << windowState(w);

        for (const size_t toggled : s.toggledAfter) {
            const int count = w.List1.listCount();
            if (count == 0)
                break;
            const int index = static_cast<int>(toggled % static_cast<size_t>(count));
            w.List1.setSelected(index, !w.List1.selected(index));
            run.transcript
                << QStringLiteral("toggled %1: info '%2'").arg(index).arg(w.FileInfo3DPan.caption());
        }
        if (s.deleteAfter && w.DeleteBut.enabled()) {
            run.transcript << QStringLiteral("Delete");
            w.DeleteBut.click();
            run.transcript << windowState(w);
        }
        if (s.findAgain) {
            questions = s.answers.size();
            run.transcript << QStringLiteral("-- Find again");
            w.FindBut.click();
            run.transcript << windowState(w);
        }
    }
    platform::sys::disarm();
    restoreModes(root, s);
    run.transcript << QStringLiteral("-- on disk");
    run.transcript << diskState(root, s);
    return run;
}

// Where two transcripts part, with a few lines before.
std::string firstDifference(const QStringList& expected, const QStringList& actual)
{
    qsizetype i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    std::ostringstream out;
    for (qsizetype j = std::max<qsizetype>(0, i - 4); j < i; ++j)
        out << "    " << expected[j].toStdString() << "\n";
    for (qsizetype j = i; j < std::min(expected.size(), i + 4); ++j)
        out << "  - " << expected[j].toStdString() << "\n";
    for (qsizetype j = i; j < std::min(actual.size(), i + 4); ++j)
        out << "  + " << actual[j].toStdString() << "\n";
    return out.str();
}

std::vector<int> numbersFrom(const char* variable, std::vector<int> otherwise)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        return otherwise;
    std::vector<int> numbers;
    for (const QString& part : value.split(u',', Qt::SkipEmptyParts))
        numbers.push_back(part.trimmed().toInt());
    return numbers;
}

uint64_t numberFrom(const char* variable, uint64_t otherwise)
{
    bool ok = false;
    const uint64_t value = qEnvironmentVariable(variable).toULongLong(&ok);
    return ok ? value : otherwise;
}

class SameWithThreads : public ::testing::Test {
protected:
    void TearDown() override
    {
        platform::sys::disarm();
        QCoreApplication::processEvents();
    }
};

TEST_F(SameWithThreads, RandomTreesAndActionsShowTheSame)
{
    // Files and directories that cannot be read take an ordinary user: as
    // the superuser this runs in a child that gives its privileges up.
    constexpr char Variable[] = "SCOUTLY_SAME_CHILD";
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet(Variable)) {
        rerunInChild(Variable, QStringLiteral("1"));
        return;
    }
    if (::geteuid() == 0) {
        ASSERT_TRUE(becomeNobody());
    }
    const bool asUser = ::geteuid() != 0;

    const uint64_t first = numberFrom("SCOUTLY_SAME_FIRST_SEED", 1);
    const bool one = qEnvironmentVariableIsSet("SCOUTLY_SAME_SEED");
    const uint64_t seeds = one ? 1 : numberFrom("SCOUTLY_SAME_SEEDS", 60);
    const std::vector<int> threadCounts = numbersFrom("SCOUTLY_SAME_THREADS", {4, 15});
    const int repeat = static_cast<int>(numberFrom("SCOUTLY_SAME_REPEAT", 1));
    const bool verbose = qEnvironmentVariableIsSet("SCOUTLY_SAME_VERBOSE");

    for (uint64_t n = 0; n < seeds; ++n) {
        const uint64_t seed = one ? numberFrom("SCOUTLY_SAME_SEED", 1) : first + n;
        const Scenario s = makeScenario(seed, asUser);
        const Seen reference = runOnce(s, 1, nullptr);
        if (verbose)
            std::cout << describe(s) << reference.transcript.join(u'\n').toStdString() << "\n\n";
        for (const int threads : threadCounts) {
            for (int r = 0; r < repeat; ++r) {
                const Seen other = runOnce(s, threads, &reference.triggers);
                if (other.transcript != reference.transcript) {
                    ADD_FAILURE() << "seed " << seed << " on " << threads << " threads shows otherwise:\n"
                                  << firstDifference(reference.transcript, other.transcript) << describe(s);
                    break;
                }
                if (other.yields != reference.yields) {
                    ADD_FAILURE() << "seed " << seed << " on " << threads << " threads yields otherwise:\n"
                                  << firstDifference(reference.yields, other.yields) << describe(s);
                    break;
                }
            }
        }
    }
}

}  // namespace
