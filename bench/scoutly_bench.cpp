// The benchmark driver: one search run in the real window per process, driven
// as a user drives it.
//
//   scoutly_bench names PATTERN [--root DIR | --drive LETTER] [RUN OPTIONS]
//   scoutly_bench text TEXT [--match-case] [--root DIR | --drive LETTER] [RUN OPTIONS]
//   scoutly_bench yield-cost [--calls N]
//   scoutly_bench version
//
// Run options:
//   --list FILE       writes what the run found, as host paths, each ended by
//                     a zero byte: List1's entries (names), or for every
//                     question of a text run the path of its file followed by
//                     the text TextTB showed (UTF-8), also ended by a zero.
//   --stop-after MS   clicks Stop MS milliseconds after the click on Find.
//   --gaps            reports the longest time between two passes of the
//                     event loop from the click on Find to the release.
//
// Each run prints key=value lines for bench/run: seconds (from the click on
// Find to the release of the window), window_cpu_seconds (what the window's
// thread spent on the processor of that), workers_share_seconds (the part
// of it spent looking for the workers' results, or listing and searching
// in their place: engine::walkTimeInWorkersPlace), startup_seconds (from the start of
// main to the click) and the start's steps (start_application_seconds: Qt's
// application with its platform plugin; start_look_seconds: the classic
// look; start_window_seconds: the window's constructor, controls and drive
// table; start_shown_seconds: show(); start_painted_seconds: the events up
// to the painted window), entries (List1) or hits (questions asked), maxrss_kib,
// and as asked for list_seconds, stopped, stop_to_release and stop_delivery
// (from the moment Stop was due), longest_gap and passes. A text hit whose
// shown path is not the file the search stopped at prints check=FAIL and
// exits with 1; so does a message box other than the question. Bad
// arguments exit with 2.

#include "app/scoutly.h"
#include "engine/read_ahead/read_ahead.h"
#include "platform/drive/dos_drives.h"
#include "platform/window/events.h"
#include "platform/drive/file_error.h"
#include "platform/window/look.h"
#include "platform/window/msgbox.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point g_processStart = Clock::now();

// The moments of the start, each printed as the time since the step before.
std::vector<std::pair<const char*, Clock::time_point>> g_startSteps{{"", g_processStart}};

void startStep(const char* name)
{
    g_startSteps.emplace_back(name, Clock::now());
}

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
}

void printSeconds(const char* key, double seconds)
{
    print(QStringLiteral("%1=%2").arg(QLatin1String(key)).arg(seconds, 0, 'f', 6));
}

double windowThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long maxRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Lets the shown window settle: it is laid out, exposed and painted before
// the clock starts, as it is when a user clicks.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

struct Options {
    QString command;
    QString argument;
    QString root;  // a DOS directory for path mode
    QChar drive;   // a drive letter for drive mode
    bool matchCase = false;
    QString list;
    int stopAfterMs = -1;
    bool gaps = false;
    long calls = 200000;
};

std::optional<Options> parse(const QStringList& args)
{
    Options o;
    if (args.size() < 2)
        return std::nullopt;
    o.command = args[1];
    int i = 2;
    if (o.command == QLatin1String("names") || o.command == QLatin1String("text")) {
        if (args.size() < 3)
            return std::nullopt;
        o.argument = args[2];
        i = 3;
    }
    for (; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        bool good = true;
        if (a == QLatin1String("--match-case")) {
            o.matchCase = true;
        } else if (a == QLatin1String("--root") && hasValue) {
            o.root = args[++i];
        } else if (a == QLatin1String("--drive") && hasValue && args[i + 1].size() == 1) {
            o.drive = args[++i][0].toLower();
        } else if (a == QLatin1String("--list") && hasValue) {
            o.list = args[++i];
        } else if (a == QLatin1String("--stop-after") && hasValue) {
            o.stopAfterMs = args[++i].toInt(&good);
            good = good && o.stopAfterMs >= 0;
        } else if (a == QLatin1String("--gaps")) {
            o.gaps = true;
        } else if (a == QLatin1String("--calls") && hasValue) {
            o.calls = args[++i].toLong(&good);
        } else {
            good = false;
        }
        if (!good)
            return std::nullopt;
    }
    if (o.root.isEmpty() && o.drive.isNull())
        o.root = QStringLiteral("C:\\");
    return o;
}

// Search by: Path with Dir1 at the root, or Drives with the drive's entry
// of List2 selected (a click on it).
bool chooseWhere(Scoutly& w, const Options& o)
{
    if (o.drive.isNull()) {
        w.PathOpt.setValue(true);
        w.Dir1.setPath(o.root);
        return true;
    }
    w.DriveOpt.setValue(true);
    const QString entry = QStringLiteral("[-%1-]").arg(o.drive);
    for (int i = 0; i < w.List2.listCount(); ++i) {
        if (w.List2.list(i) == entry) {
            w.List2.setSelected(i, true);
            return true;
        }
    }
    print(QStringLiteral("error=no drive %1 in List2").arg(o.drive));
    return false;
}

// Times every pass of the event loop while a run goes on: a zero-time timer
// fires once in each pass that delivers timers, as every pass of a yield
// does, and not while the program works between passes.
class PassClock {
public:
    void start(Clock::time_point at)
    {
        m_start = at;
        m_last = at;
        m_timer.setInterval(0);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { pass(Clock::now()); });
        m_timer.start();
    }

    // The time from the last pass to the release counts as a gap too.
    void stop(Clock::time_point at)
    {
        m_timer.stop();
        note(at);
    }

    void print() const
    {
        printSeconds("longest_gap", m_longest);
        printSeconds("longest_gap_began", m_longestBegan);
        ::print(QStringLiteral("passes=%1").arg(m_passes));
    }

private:
    void pass(Clock::time_point at)
    {
        note(at);
        m_last = at;
        ++m_passes;
    }

    // The gap that ends at a moment; the longest is kept with the time
    // after the click at which it began, to find what the window did then.
    void note(Clock::time_point at)
    {
        const double gap = secondsBetween(m_last, at);
        if (gap > m_longest) {
            m_longest = gap;
            m_longestBegan = secondsBetween(m_start, m_last);
        }
    }

    QTimer m_timer;
    Clock::time_point m_start;
    Clock::time_point m_last;
    double m_longest = 0;
    double m_longestBegan = 0;
    long m_passes = 0;
};

// Clicks Find and waits for the release; around it, the Stop click and the
// pass clock that the options ask for. Prints the times.
void timedFind(Scoutly& w, const Options& o)
{
    startStep("start_shown_seconds");
    settle();
    const Clock::time_point start = Clock::now();
    startStep("start_painted_seconds");
    printSeconds("startup_seconds", secondsBetween(g_processStart, start));
    for (size_t i = 1; i < g_startSteps.size(); ++i)
        printSeconds(g_startSteps[i].first,
                     secondsBetween(g_startSteps[i - 1].second, g_startSteps[i].second));

    std::optional<PassClock> passes;
    if (o.gaps) {
        passes.emplace();
        passes->start(start);
    }
    // Stop is due at a fixed time; it is clicked in the first pass of the
    // event loop after it, as a user's click is delivered.
    const Clock::time_point stopDue = start + std::chrono::milliseconds(std::max(o.stopAfterMs, 0));
    std::optional<Clock::time_point> stopClicked;
    std::unique_ptr<QTimer> stopTimer;
    if (o.stopAfterMs >= 0) {
        stopTimer = std::make_unique<QTimer>();
        stopTimer->setSingleShot(true);
        stopTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(stopTimer.get(), &QTimer::timeout, [&] {
            stopClicked = Clock::now();
            w.StopBut.click();
        });
        stopTimer->start(o.stopAfterMs);
    }

    const double cpuBefore = windowThreadCpuSeconds();
    const std::chrono::nanoseconds sharedBefore = engine::walkTimeInWorkersPlace();
    w.FindBut.click();
    const Clock::time_point released = Clock::now();
    printSeconds("seconds", secondsBetween(start, released));
    // What the window's thread itself spent of it, waiting for workers
    // included: the cost per file of taking a folder's results.
    printSeconds("window_cpu_seconds", windowThreadCpuSeconds() - cpuBefore);
    printSeconds("workers_share_seconds",
                 std::chrono::duration<double>(engine::walkTimeInWorkersPlace() - sharedBefore).count());
    if (passes) {
        passes->stop(released);
        passes->print();
    }
    if (stopTimer) {
        stopTimer->stop();
        print(QStringLiteral("stopped=%1").arg(stopClicked ? 1 : 0));
        if (stopClicked) {
            printSeconds("stop_delivery", secondsBetween(stopDue, *stopClicked));
            printSeconds("stop_to_release", secondsBetween(stopDue, released));
        }
    }
}

// Writes records of host paths and texts, each field ended by a zero byte,
// through a small buffer: the list of a million files must not add to the
// memory that the run is measured by.
class ListFile {
public:
    explicit ListFile(const QString& path) : m_file(std::fopen(path.toLocal8Bit().constData(), "wb"))
    {
        m_buffer.reserve(BufferSize + 4096);
    }
    ~ListFile()
    {
        if (m_file)
            std::fclose(m_file);
    }
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    bool isOpen() const { return m_file != nullptr; }

    // The host path of a DOS path, byte for byte. A plain ASCII path, as
    // nearly every found file's is, is its drive's directory and the names
    // as they stand; any other goes through the drive table's mapping.
    void path(QStringView dosPath)
    {
        const QChar letter = dosPath.isEmpty() ? QChar() : dosPath[0].toLower();
        const platform::Drive* drive = nullptr;
        if (dosPath.size() >= 3 && letter >= u'a' && letter <= u'z' && dosPath[1] == u':' &&
            dosPath[2] == u'\\' && QtPrivate::isAscii(dosPath))
            drive = platform::DriveTable::instance().find(letter);
        if (!drive) {
            field(platform::DriveTable::instance().toHostUnchecked(dosPath.toString()));
            return;
        }
        if (drive->hostDir != "/")
            m_buffer += drive->hostDir;
        const size_t at = m_buffer.size();
        const qsizetype n = dosPath.size() - 2;
        m_buffer.resize(at + static_cast<size_t>(n) + 1);
        char* to = m_buffer.data() + at;
        const char16_t* from = dosPath.utf16() + 2;
        for (qsizetype i = 0; i < n; ++i)
            to[i] = from[i] == u'\\' ? '/' : static_cast<char>(from[i]);
        to[n] = 0;
        flushIfFull();
    }

    void field(std::string_view bytes)
    {
        m_buffer += bytes;
        m_buffer += '\0';
        flushIfFull();
    }

    bool close()
    {
        flush();
        const bool good = std::ferror(m_file) == 0;
        return std::fclose(std::exchange(m_file, nullptr)) == 0 && good;
    }

private:
    static constexpr size_t BufferSize = size_t{1} << 20;

    void flushIfFull()
    {
        if (m_buffer.size() >= BufferSize)
            flush();
    }
    void flush()
    {
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file);
        m_buffer.clear();
    }

    std::FILE* m_file;
    std::string m_buffer;
};

int runNames(const Options& o)
{
    Scoutly w;
    startStep("start_window_seconds");
    w.show();
    platform::ScopedMsgBoxResponder boxes;
    w.FilesOpt.setValue(true);
    if (!chooseWhere(w, o))
        return 2;
    w.SpecTB.setText(o.argument);
    timedFind(w, o);
    print(QStringLiteral("entries=%1").arg(w.List1.listCount()));
    for (const platform::MsgBoxCall& call : boxes.calls())
        print(QStringLiteral("box=") + call.text);
    print(QStringLiteral("maxrss_kib=%1").arg(maxRssKib()));

    if (!o.list.isEmpty()) {
        const Clock::time_point start = Clock::now();
        ListFile file(o.list);
        if (!file.isOpen())
            return 2;
        // An entry is "-->" and the file's path.
        for (int i = 0; i < w.List1.listCount(); ++i)
            file.path(QStringView(w.List1.list(i)).mid(3));
        if (!file.close())
            return 2;
        printSeconds("list_seconds", secondsBetween(start, Clock::now()));
    }
    return boxes.calls().empty() ? 0 : 1;
}

int runText(const Options& o)
{
    Scoutly w;
    startStep("start_window_seconds");
    w.show();
    // What the window showed when it asked whether to go on.
    struct Question {
        QString searching;  // SearchingTB
        QString foundPath;  // Scoutly::FoundTextPath
        QString shown;      // TextTB
    };
    std::vector<Question> asked;
    QStringList otherBoxes;
    platform::ScopedMsgBoxResponder boxes([&](const platform::MsgBoxCall& call) {
        if (call.text == QLatin1String("Find next occurrence?")) {
            asked.push_back({w.SearchingTB.text(), w.FoundTextPath, w.TextTB.text()});
            return platform::MsgBoxAnswer::Yes;
        }
        otherBoxes << call.text;
        return platform::defaultAnswer(call.type);
    });
    w.TextOpt.setValue(true);
    if (!chooseWhere(w, o))
        return 2;
    w.SpecTB.setText(o.argument);
    w.MatchCaseCB.setValue(o.matchCase);
    timedFind(w, o);
    print(QStringLiteral("hits=%1").arg(asked.size()));
    bool good = otherBoxes.isEmpty();
    for (const Question& q : asked) {
        print(QStringLiteral("hit=") + q.searching);
        // Launch and Delete act on the file that TextTB shows.
        if (q.foundPath != q.searching) {
            print(QStringLiteral("found_path_differs=%1 | %2").arg(q.searching, q.foundPath));
            good = false;
        }
    }
    for (const QString& text : otherBoxes)
        print(QStringLiteral("box=") + text);
    print(QStringLiteral("maxrss_kib=%1").arg(maxRssKib()));
    if (!good)
        print(QStringLiteral("check=FAIL"));

    if (!o.list.isEmpty()) {
        ListFile file(o.list);
        if (!file.isOpen())
            return 2;
        for (const Question& q : asked) {
            file.path(q.searching);
            file.field(q.shown.toStdString());
        }
        if (!file.close())
            return 2;
    }
    return good ? 0 : 1;
}

// The cost of one yield during a run: with nothing pending, and after an
// entry added to the visible List1, as the name search does per file.
int runYieldCost(const Options& o)
{
    Scoutly w;
    w.show();
    settle();
    const long n = std::max(1000L, o.calls);

    // The entries are made beforehand: their making is the walk's cost, not
    // the yield's.
    std::vector<QString> entries;
    entries.reserve(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i)
        entries.push_back(QStringLiteral("-->C:\\BOOK579\\Chart\\local_system\\FILE%1.TXT").arg(i));

    double idle = 0;
    double append = 0;
    {
        platform::ScreenBatch batch(w);
        for (int i = 0; i < 1000; ++i)
            platform::doEvents();
        Clock::time_point start = Clock::now();
        for (long i = 0; i < n; ++i)
            platform::doEvents();
        idle = secondsBetween(start, Clock::now()) / static_cast<double>(n);

        start = Clock::now();
        for (long i = 0; i < n; ++i) {
            w.List1.addItem(entries[static_cast<size_t>(i)]);
            platform::doEvents();
        }
        append = secondsBetween(start, Clock::now()) / static_cast<double>(n);
    }
    print(QStringLiteral("calls=%1").arg(n));
    print(QStringLiteral("idle_us=%1").arg(idle * 1e6, 0, 'f', 3));
    print(QStringLiteral("append_us=%1").arg(append * 1e6, 0, 'f', 3));
    print(QStringLiteral("entries=%1").arg(w.List1.listCount()));
    return w.List1.listCount() == n ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    startStep("start_application_seconds");
    QApplication::setApplicationName(QStringLiteral("Scoutly"));
    platform::applyClassicLook();
    startStep("start_look_seconds");

    const std::optional<Options> options = parse(QApplication::arguments());
    if (!options) {
        std::fprintf(
            stderr,
            "usage: scoutly_bench names PATTERN [--root DIR | --drive LETTER] [RUN OPTIONS]\n"
            "       scoutly_bench text TEXT [--match-case] [--root DIR | --drive LETTER] [RUN OPTIONS]\n"
            "       scoutly_bench yield-cost [--calls N]\n"
            "       scoutly_bench version\n"
            "run options: --list FILE, --stop-after MS, --gaps\n");
        return 2;
    }
    try {
        if (options->command == QLatin1String("names"))
            return runNames(*options);
        if (options->command == QLatin1String("text"))
            return runText(*options);
    } catch (const platform::FileError& error) {
        // Only the start directory can fail here; the run catches its own.
        print(QStringLiteral("error=file error %1").arg(error.number()));
        return 2;
    }
    if (options->command == QLatin1String("yield-cost"))
        return runYieldCost(*options);
    if (options->command == QLatin1String("version")) {
        print(QStringLiteral("qt=%1").arg(QString::fromLatin1(qVersion())));
        return 0;
    }
    std::fprintf(stderr, "scoutly_bench: unknown command %s\n", argv[1]);
    return 2;
}
