// The benchmark driver: one search run in the real window, driven as a user
// drives it, timed from the click on Find to the release of the window.
//
//   scoutly_bench names PATTERN [--root DIR | --drive LETTER]
//   scoutly_bench text TEXT [--match-case] [--root DIR | --drive LETTER] [--manifest FILE]
//   scoutly_bench yield-cost [--calls N]
//   scoutly_bench version
//
// Each run prints key=value lines for bench/run: seconds (the click to the
// release), entries (List1) or hits (questions asked), maxrss_kib, and for
// a text run with a corpus manifest, check=PASS or check=FAIL with the
// differences. A failed check exits with 1, bad arguments with 2.

#include "app/scoutly.h"
#include "platform/events.h"
#include "platform/file_error.h"
#include "platform/look.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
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

// Lets the window settle, then clicks Find and prints how long the run took
// from the click to the release.
void timedFind(Scoutly& w)
{
    settle();
    const Clock::time_point start = Clock::now();
    w.FindBut.click();
    print(QStringLiteral("seconds=%1").arg(secondsSince(start), 0, 'f', 6));
}

struct Options {
    QString command;
    QString argument;
    QString root;  // a DOS directory for path mode
    QChar drive;   // a drive letter for drive mode
    bool matchCase = false;
    QString manifest;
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
        if (a == QLatin1String("--match-case")) {
            o.matchCase = true;
        } else if (a == QLatin1String("--root") && hasValue) {
            o.root = args[++i];
        } else if (a == QLatin1String("--drive") && hasValue && args[i + 1].size() == 1) {
            o.drive = args[++i][0].toLower();
        } else if (a == QLatin1String("--manifest") && hasValue) {
            o.manifest = args[++i];
        } else if (a == QLatin1String("--calls") && hasValue) {
            o.calls = args[++i].toLong();
        } else {
            return std::nullopt;
        }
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

// What the window showed when it asked whether to go on.
struct Question {
    QString searching;  // SearchingTB
    QString foundPath;  // Scoutly::FoundTextPath
    QString shown;      // TextTB
};

// The marker files of the corpus that the text search must stop at: the
// manifest's files holding the text, less those in hidden places and those
// whose type the search skips.
struct Expected {
    QString path;  // DOS path
    bool atEnd;    // the text is the file's last bytes
};

bool isSkippedType(const QString& name)
{
    static const QStringList skipped = QStringLiteral(
                                           "exe,dll,com,fon,hlp,wav,.ad,drw,grf,bmp,pfb,sys,fft,tif,zip,drv,"
                                           "pfm,xls,xlm,inf,afm")
                                           .split(u',');
    return skipped.contains(name.right(3).toLower());
}

std::optional<std::vector<Expected>> expectedHits(const QString& manifestPath, const QString& text,
                                                  bool matchCase, const QString& rootDos)
{
    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Only the texts the manifest accounts for can be checked.
    bool known = false;
    for (const char* key : {"marker", "marker_other_case", "absent_text"})
        known =
            known || manifest.value(QLatin1String(key)).toString().compare(text, Qt::CaseInsensitive) == 0;
    if (!known)
        return std::nullopt;

    QString prefix = rootDos;
    if (!prefix.endsWith(u'\\'))
        prefix += u'\\';
    std::vector<Expected> expected;
    for (const QJsonValue& value : manifest.value(QLatin1String("marker_files")).toArray()) {
        const QJsonObject marker = value.toObject();
        const QString relative = marker.value(QLatin1String("path")).toString();
        const QString markerText = marker.value(QLatin1String("text")).toString();
        if (markerText.compare(text, cs) != 0)
            continue;
        const QStringList parts = relative.split(u'/');
        const bool hidden =
            std::any_of(parts.begin(), parts.end(), [](const QString& p) { return p.startsWith(u'.'); });
        if (hidden || isSkippedType(parts.last()))
            continue;
        const QJsonArray offsets = marker.value(QLatin1String("offsets")).toArray();
        const qint64 size = marker.value(QLatin1String("size")).toInteger();
        const bool atEnd = !offsets.isEmpty() && offsets.first().toInteger() + markerText.size() == size;
        expected.push_back({prefix + QString(relative).replace(u'/', u'\\'), atEnd});
    }
    return expected;
}

// Compares the questions of a run with the expected hits; prints every
// difference and returns true when there is none.
bool checkHits(const std::vector<Question>& asked, const std::vector<Expected>& expected, const QString& text,
               bool matchCase)
{
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    bool good = true;
    std::multiset<QString> seen;
    for (const Question& q : asked)
        seen.insert(q.searching);
    std::set<QString> wanted;
    for (const Expected& e : expected)
        wanted.insert(e.path);

    for (const QString& path : wanted) {
        if (seen.count(path) == 0) {
            print(QStringLiteral("missing=") + path);
            good = false;
        }
    }
    for (const QString& path : seen) {
        if (wanted.count(path) == 0 || seen.count(path) > 1) {
            print(QStringLiteral("unexpected=") + path);
            good = false;
        }
    }
    for (const Question& q : asked) {
        if (q.foundPath != q.searching) {
            print(QStringLiteral("found_path_differs=%1 | %2").arg(q.searching, q.foundPath));
            good = false;
        }
        if (!q.shown.contains(text, cs)) {
            print(QStringLiteral("text_not_shown=%1 | %2").arg(q.searching, q.shown));
            good = false;
        }
        const auto e = std::find_if(expected.begin(), expected.end(),
                                    [&](const Expected& x) { return x.path == q.searching; });
        if (e != expected.end() && e->atEnd && !q.shown.endsWith(text, cs)) {
            print(QStringLiteral("end_not_shown=%1 | %2").arg(q.searching, q.shown));
            good = false;
        }
    }
    return good;
}

int runNames(const Options& o)
{
    Scoutly w;
    w.show();
    platform::ScopedMsgBoxResponder boxes;
    w.FilesOpt.setValue(true);
    if (!chooseWhere(w, o))
        return 2;
    w.SpecTB.setText(o.argument);
    timedFind(w);
    print(QStringLiteral("entries=%1").arg(w.List1.listCount()));
    for (const platform::MsgBoxCall& call : boxes.calls())
        print(QStringLiteral("box=") + call.text);
    print(QStringLiteral("maxrss_kib=%1").arg(maxRssKib()));
    return boxes.calls().empty() ? 0 : 1;
}

int runText(const Options& o)
{
    Scoutly w;
    w.show();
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
    timedFind(w);
    print(QStringLiteral("hits=%1").arg(asked.size()));
    for (const Question& q : asked)
        print(QStringLiteral("hit=") + q.searching);
    for (const QString& text : otherBoxes)
        print(QStringLiteral("box=") + text);
    print(QStringLiteral("maxrss_kib=%1").arg(maxRssKib()));

    bool good = otherBoxes.isEmpty();
    if (!o.manifest.isEmpty()) {
        const QString rootDos = o.drive.isNull() ? o.root : QStringLiteral("%1:\\").arg(o.drive.toUpper());
        const auto expected = expectedHits(o.manifest, o.argument, o.matchCase, rootDos);
        if (!expected) {
            print(QStringLiteral("check=FAIL"));
            print(QStringLiteral("error=the manifest %1 does not account for this text").arg(o.manifest));
            return 1;
        }
        good = checkHits(asked, *expected, o.argument, o.matchCase) && good;
        print(QStringLiteral("expected_hits=%1").arg(expected->size()));
        print(QStringLiteral("check=%1").arg(good ? QStringLiteral("PASS") : QStringLiteral("FAIL")));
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
        idle = secondsSince(start) / static_cast<double>(n);

        start = Clock::now();
        for (long i = 0; i < n; ++i) {
            w.List1.addItem(entries[static_cast<size_t>(i)]);
            platform::doEvents();
        }
        append = secondsSince(start) / static_cast<double>(n);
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
    QApplication::setApplicationName(QStringLiteral("Scoutly"));
    platform::applyClassicLook();

    const std::optional<Options> options = parse(QApplication::arguments());
    if (!options) {
        std::fprintf(stderr,
                     "usage: scoutly_bench names PATTERN [--root DIR | --drive LETTER]\n"
                     "       scoutly_bench text TEXT [--match-case] [--root DIR | --drive LETTER] "
                     "[--manifest FILE]\n"
                     "       scoutly_bench yield-cost [--calls N]\n"
                     "       scoutly_bench version\n");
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
