// SearchFileForText and ShowFoundText: which files are searched, whether the
// text is found, and the window of text shown around the hit.

#include "app/scoutly.h"
#include "platform/drive/sys_calls.h"
#include "search/search.h"
#include "engine/text/text_scanner.h"
#include "support/window_test.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QDateTime>

namespace {

class TextSearch : public WindowTest {
protected:
    bool search(Scoutly& w, const std::string& name, const std::string& content, const QString& text,
                bool matchCase = false)
    {
        tree.file(name, content);
        w.TextOpt.setValue(true);
        w.SpecTB.setText(text);
        w.MatchCaseCB.setValue(matchCase);
        return SearchFileForText(w, QStringLiteral("C:\\") + QString::fromStdString(name));
    }
};

TEST_F(TextSearch, SkippedTypesAreNeverOpened)
{
    Scoutly w;
    struct Case {
        const char* name;
        bool searched;
    };
    const Case cases[] = {
        {"NOTEPAD.EXE", false}, {"COMMAND.COM", false}, {"DATA.AD", false},  {"font.Fon", false},
        {"lib.dll", false},     {"README", true},       {"notes.txt", true}, {"a,dl", true},
        {"archive.zip2", true}, {"x.exe.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::sys::resetCounts();
        const bool found = search(w, c.name, "the marker is here", QStringLiteral("marker"));
        EXPECT_EQ(found, c.searched);
        EXPECT_EQ(platform::sys::callCount(platform::sys::Call::OpenFile), c.searched ? 1 : 0);
    }
}

TEST_F(TextSearch, MatchCaseDecides)
{
    Scoutly w;
    EXPECT_TRUE(search(w, "a.txt", "say HELLO there", QStringLiteral("Hello"), false));
    EXPECT_FALSE(search(w, "a.txt", "say HELLO there", QStringLiteral("Hello"), true));
    EXPECT_TRUE(search(w, "b.txt", "gr\xC3\xBC\xC3\x9F \xC3\x84pfel", QStringLiteral("äPFEL"), false));
    EXPECT_TRUE(
        search(w, "c.txt", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", QStringLiteral("σοφια"), false));
    EXPECT_TRUE(search(w, "d.txt", "\xD0\x96\xD0\xA3\xD0\xA0", QStringLiteral("жур"), false));
    EXPECT_FALSE(search(w, "d.txt", "\xD0\x96\xD0\xA3\xD0\xA0", QStringLiteral("жур"), true));
}

TEST_F(TextSearch, NoHitIsMadeOfNothing)
{
    Scoutly w;
    EXPECT_FALSE(search(w, "empty.txt", "", QStringLiteral(" ")));
    EXPECT_FALSE(search(w, "short.txt", "ends with abc", QStringLiteral("abc  ")));
    EXPECT_TRUE(search(w, "spaced.txt", "ends with abc  ", QStringLiteral("abc  ")));
    EXPECT_EQ(w.TextTB.text(), QStringLiteral("ends with abc  ")) << "a hit at 11 shows from 1";
}

// The window of a hit: from 20 bytes before it (else 10, else the hit), 100
// bytes or up to the file's last byte, zero bytes removed.
QString referenceWindow(const QByteArray& content, int64_t hitOffset)
{
    const int64_t position = hitOffset + 1;
    const int64_t start = position >= 21 ? position - 20 : position >= 11 ? position - 10 : position;
    QByteArray window = content.mid(start - 1, 100);
    window.removeIf([](char c) { return c == '\0'; });
    return QString::fromUtf8(window);
}

TEST_F(TextSearch, TheFirstHitIsShownWithItsWindowWhateverTheFile)
{
    struct Case {
        const char* name;
        int64_t size;
        int64_t at;
        int textLength;
        bool zeros;
    };
    const int64_t mb = 3'000'000;
    const Case cases[] = {
        {"hit at the start", 500, 0, 10, false},
        {"hit at 5", 500, 4, 3, false},
        {"hit at 15", 500, 14, 3, false},
        {"hit at 20", 500, 19, 3, false},
        {"hit at 21", 500, 20, 3, false},
        {"39999 bytes, last bytes", 39999, 39999 - 10, 10, false},
        {"40000 bytes, last byte", 40000, 39999, 1, false},
        {"40001 bytes", 40001, 35000, 10, true},
        {"70000 bytes across 30000", 70000, 29996, 10, false},
        {"several MB, near the end", mb, mb - 30, 200, true},
        {"several MB, across a chunk", mb, int64_t(textsearch::ChunkSize) - 2000, 5000, false},
    };
    Scoutly w;
    QRandomGenerator random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray content(c.size, ' ');
        for (auto& byte : content)
            byte = c.zeros && random.bounded(8) == 0 ? '\0' : "abcdefghij .,\n"[random.bounded(14)];
        QByteArray text(c.textLength, 'Q');
        for (int i = 1; i < text.size(); i += 2)
            text[i] = 'Z';
        content.replace(c.at, text.size(), text);
        // A second occurrence after the first is never the one shown.
        if (c.at + 2 * text.size() < c.size)
            content.replace(c.size - text.size(), text.size(), text);
        for (const bool matchCase : {true, false}) {
            ASSERT_TRUE(
                search(w, "big.txt", content.toStdString(), QString::fromLatin1(text.toLower()), false));
            EXPECT_EQ(w.TextTB.text(), referenceWindow(content, c.at));
            ASSERT_EQ(search(w, "big.txt", content.toStdString(), QString::fromLatin1(text), matchCase),
                      true);
            EXPECT_EQ(w.TextTB.text(), referenceWindow(content, c.at));
        }
    }
}

TEST_F(TextSearch, TheDocumentedWindowAt29996)
{
    Scoutly w;
    QByteArray content(70000, '.');
    for (int64_t i = 0; i < content.size(); ++i)
        content[qsizetype(i)] = char('a' + i % 26);
    content.replace(29996, 10, "0123456789");
    ASSERT_TRUE(search(w, "f.txt", content.toStdString(), QStringLiteral("0123456789"), true));
    EXPECT_EQ(w.TextTB.text(), QString::fromLatin1(content.mid(29976, 100)));
    EXPECT_EQ(w.TextTB.text().size(), 100);
}

TEST_F(TextSearch, ZeroBytesAreRemovedAndOtherBytesKept)
{
    Scoutly w;
    ASSERT_TRUE(search(w, "z.txt", std::string("A\0B", 3), QStringLiteral("A")));
    EXPECT_EQ(w.TextTB.text(), QStringLiteral("AB"));
    ASSERT_TRUE(search(w, "t.txt", "abcdefghijklmnopqrstux\ty\r\nmark\xFF\xC3\xA4", QStringLiteral("mark")));
    EXPECT_EQ(w.TextTB.text(), QStringLiteral("ghijklmnopqrstux\ty\r\nmark\u00FF\u00E4"))
        << "UTF-8 decoded, other bytes Latin-1";
}

TEST_F(TextSearch, AHitShowsTheFileInformationAndRemembersTheFile)
{
    Scoutly w;
    ASSERT_TRUE(search(w, "info.txt", std::string(512, 'x') + "needle", QStringLiteral("needle")));
    EXPECT_TRUE(
        w.FileInfo3DPan.caption().startsWith(QStringLiteral("  File info:     Size: 518     Date: ")));
    EXPECT_EQ(w.FoundTextPath, QStringLiteral("C:\\info.txt"));

    // A miss changes nothing on the screen.
    w.TextTB.setText(QStringLiteral("kept"));
    EXPECT_FALSE(search(w, "other.txt", "nothing here", QStringLiteral("needle")));
    EXPECT_EQ(w.TextTB.text(), QStringLiteral("kept"));
    EXPECT_EQ(w.FoundTextPath, QStringLiteral("C:\\info.txt"));
}

// The information a hit shows is the hit's file's own: its length, and its
// date and time to the second on the 12-hour clock, also before 1970.
TEST_F(TextSearch, AHitShowsItsFilesDateAndTime)
{
    struct Case {
        int year, month, day, hour, minute, second;
        const char* shown;
    };
    const Case cases[] = {
        {2026, 3, 14, 13, 2, 3, "Date: 3/14/2026     Time: 1:02:03 PM"},
        {2025, 12, 1, 0, 5, 9, "Date: 12/1/2025     Time: 12:05:09 AM"},
        {1969, 12, 31, 23, 59, 59, "Date: 12/31/1969     Time: 11:59:59 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Scoutly w;
        tree.file("dated.txt", "a needle");
        // Half a second past the shown second: the shown second is the one
        // it is in, before 1970 too.
        const QDateTime local(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second),
                              Qt::LocalTime);
        const timespec times[2] = {{local.toSecsSinceEpoch(), 500'000'000},
                                   {local.toSecsSinceEpoch(), 500'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, tree.host("dated.txt").c_str(), times, 0), 0);
        w.TextOpt.setValue(true);
        w.SpecTB.setText(QStringLiteral("needle"));
        ASSERT_TRUE(SearchFileForText(w, QStringLiteral("C:\\dated.txt")));
        EXPECT_EQ(w.FileInfo3DPan.caption(),
                  QStringLiteral("  File info:     Size: 8     ") + QLatin1String(c.shown));
    }
}

}  // namespace
