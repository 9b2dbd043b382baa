// The compact store behind a list box: every text comes back exactly as it
// went in, in order, through removals, and a long list of found files costs
// a few bytes more than its names.

#include "heap_use.h"
#include "platform/window/list_entries.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using platform::ListEntries;

QStringList textsOf(const ListEntries& entries)
{
    QStringList texts;
    for (int i = 0; i < entries.size(); ++i)
        texts << entries.at(i);
    return texts;
}

TEST(ListEntries, GivesBackEveryTextAsItCameThroughRemovals)
{
    const QStringList texts{
        "-->C:\\DOCS\\LETTER.TXT",
        "-->C:\\DOCS\\memo.txt",
        "-->C:\\DOCS\\",            // ends at the back-slash
        "-->C:\\DOCS\\SUB\\a.txt",  // a longer prefix
        "-->C:\\DOCS\\b.txt",       // the earlier prefix again
        "[-c-]",                    // no back-slash at all
        "",
        QString(300000, u'x'),               // longer than a block
        "-->C:\\caf\u00e9\\\U0001F600.txt",  // a Latin-1 directory, a name beyond it
        "-->C:\\\u65e5\u672c\\a.txt",        // a directory beyond Latin-1
        "-->C:\\\u65e5\u672c\\b\u540d",      // after it, at an odd place in the block
        "-->C:\\DOCS\\LETTER.TXT",
    };
    ListEntries entries;
    for (const QString& text : texts)
        entries.append(text);
    EXPECT_EQ(textsOf(entries), texts);

    QStringList expected = texts;
    for (const int index : {0, 4, 7, 6}) {
        entries.remove(index);
        expected.removeAt(index);
        EXPECT_EQ(textsOf(entries), expected);
    }
    entries.append(QStringLiteral("-->C:\\DOCS\\after.txt"));
    expected << QStringLiteral("-->C:\\DOCS\\after.txt");
    EXPECT_EQ(textsOf(entries), expected);

    entries.clear();
    EXPECT_EQ(entries.size(), 0);
    entries.append(QStringLiteral("-->C:\\again.txt"));
    EXPECT_EQ(textsOf(entries), QStringList{"-->C:\\again.txt"});
}

// A text handed in as a directory and a name comes back as the whole text,
// wherever the two are split and whatever the name holds.
TEST(ListEntries, ADirectoryAndANameGiveTheTextTheyMake)
{
    const struct {
        QString directory;
        QString name;
    } parts[] = {
        {"-->C:\\DOCS\\", "LETTER.TXT"},
        {"-->C:\\DOCS\\", "memo.txt"},        // the same directory again
        {"-->C:\\DOCS", "\\SUB\\a.txt"},      // split before the back-slash
        {"-->C:\\DO", "CS\\b.txt"},           // inside the directory's name
        {"-->C:\\\u65e5\u672c\\", "\u540d"},  // beyond Latin-1
        {"", "plain"},
        {"-->C:\\DOCS\\", ""},
    };
    ListEntries entries;
    QStringList expected;
    for (const auto& [directory, name] : parts) {
        entries.append(directory, name);
        expected << directory + name;
    }
    EXPECT_EQ(textsOf(entries), expected);
}

// A run of names in one directory keeps the directory once, known again by
// the very text handed in. A text changed since is another directory, even
// changed in place at the same length, and so is one whose characters the
// caller keeps outside any text of its own.
TEST(ListEntries, ARunOfADirectorysNamesKnowsItsDirectoryByItsText)
{
    ListEntries entries;
    QString directory = QStringLiteral("-->C:\\DOCS\\");
    entries.append(directory, QLatin1StringView("a.txt"));
    entries.append(directory, QStringView(u"b\u00e9.txt"));
    directory[6] = u'X';
    entries.append(directory, QLatin1StringView("c.txt"));
    const QString equal = QStringLiteral("-->C:\\DOCS\\");
    entries.append(equal, QLatin1StringView("d.txt"));
    entries.append(QStringLiteral("-->C:\\DOCS\\e.txt"));
    entries.append(equal, QLatin1StringView("f\xe9.txt"));
    entries.append(equal, QLatin1StringView("SUB\\g.txt"));
    entries.append(QStringLiteral("-->C:\\DOCS"), QStringView(u"\u65e5.txt"));

    char16_t outside[] = u"-->C:\\RAW\\";
    const qsizetype length = std::size(outside) - 1;
    entries.append(QString::fromRawData(reinterpret_cast<const QChar*>(outside), length),
                   QLatin1StringView("h.txt"));
    outside[6] = u'W';
    entries.append(QString::fromRawData(reinterpret_cast<const QChar*>(outside), length),
                   QLatin1StringView("i.txt"));

    EXPECT_EQ(textsOf(entries), (QStringList{
                                    QStringLiteral("-->C:\\DOCS\\a.txt"),
                                    QStringLiteral("-->C:\\DOCS\\b\u00e9.txt"),
                                    QStringLiteral("-->C:\\XOCS\\c.txt"),
                                    QStringLiteral("-->C:\\DOCS\\d.txt"),
                                    QStringLiteral("-->C:\\DOCS\\e.txt"),
                                    QStringLiteral("-->C:\\DOCS\\f\u00e9.txt"),
                                    QStringLiteral("-->C:\\DOCS\\SUB\\g.txt"),
                                    QStringLiteral("-->C:\\DOCS\u65e5.txt"),
                                    QStringLiteral("-->C:\\RAW\\h.txt"),
                                    QStringLiteral("-->C:\\WAW\\i.txt"),
                                }));
}

// Measured by the allocator, not by what the store says of itself: 100
// directories of 1000 files, deep paths and short names, added as a walk
// adds them, take far fewer allocations than entries (the names go into
// large blocks, a directory's path is kept once for its run of files) and a
// few bytes each beyond their names, a byte a character; clear() gives all
// of it back.
// Each entry of a name search keeps what its name was when it was found,
// through removals, whatever its name is made of: a run of one directory's
// names on one device, the same directory's text on another device (a
// drive's directory mounted again), and entries that were never found.
TEST(ListEntries, KeepsWhatEachFoundNameWasThroughRemovals)
{
    using platform::FoundName;
    const QString docs = QStringLiteral("-->C:\\DOCS\\");
    const QString other = QStringLiteral("-->C:\\\u65e5\u672c\\");
    struct Added {
        QString directory;
        QString name;
        FoundName found;
    };
    const std::vector<Added> added = {
        {docs, QStringLiteral("a.txt"), {{7, 1001}, false}},
        {docs, QStringLiteral("link.txt"), {{7, 1002}, true}},
        {docs, QStringLiteral("\u540d.txt"), {{7, 0xFFFFFFFFFFFFull}, false}},  // beyond Latin-1
        {docs, QStringLiteral("c.txt"), {{9, 1001}, false}},                    // another device
        {docs, QStringLiteral("d.txt"), {}},                                    // not found by a walk
        {other, QStringLiteral("e.txt"), {{9, 5}, true}},
        {other, QStringLiteral("\u540d"), {{9, 6}, false}},
    };
    ListEntries entries;
    for (const Added& a : added) {
        if (QtPrivate::isLatin1(a.name))
            entries.append(a.directory, QLatin1StringView(a.name.toLatin1()), a.found);
        else
            entries.append(a.directory, QStringView(a.name), a.found);
    }
    entries.append(QStringLiteral("[-c-]"));
    std::vector<size_t> kept = {0, 1, 2, 3, 4, 5, 6};
    for (const int removed : {3, 0}) {
        SCOPED_TRACE(removed);
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(entries.at(static_cast<int>(i)), added[kept[i]].directory + added[kept[i]].name);
            EXPECT_EQ(entries.foundNameAt(static_cast<int>(i)), added[kept[i]].found) << i;
        }
        EXPECT_EQ(entries.foundNameAt(static_cast<int>(kept.size())), FoundName{}) << "[-c-]";
        entries.remove(removed);
        kept.erase(kept.begin() + removed);
    }
}

TEST(ListEntries, AFoundFileCostsItsNameAndAFewBytes)
{
    const int64_t count = 100'000;
    QStringList texts;
    int64_t nameBytes = 0;
    for (int d = 0; d < 100; ++d) {
        const QString directory =
            QStringLiteral("-->C:\\home\\ann\\projects\\scoutly\\build\\dir%1\\").arg(d);
        for (int f = 0; f < 1000; ++f) {
            const QString name = QStringLiteral("file%1.txt").arg(f);
            nameBytes += name.size();  // plain ASCII: a byte a character
            texts << directory + name;
        }
    }
    ListEntries entries;
    const HeapUse added = heapUseOf([&] {
        for (const QString& text : texts)
            entries.append(text);
    });
    ASSERT_EQ(entries.size(), count);
    EXPECT_EQ(entries.at(12345),
              QStringLiteral("-->C:\\home\\ann\\projects\\scoutly\\build\\dir12\\file345.txt"));
    EXPECT_LT(added.allocations, count / 100) << "a directory's path once, and the tables and blocks";
    const int64_t perEntry = (added.bytesHeld - nameBytes) / count;
    EXPECT_LE(perEntry, 28) << "beyond its name, an entry costs " << perEntry << " bytes";

    const HeapUse cleared = heapUseOf([&] { entries.clear(); });
    EXPECT_EQ(cleared.bytesHeld, -added.bytesHeld) << "clear() gives back all that the entries took";
}

}  // namespace
