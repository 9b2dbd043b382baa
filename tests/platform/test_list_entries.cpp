// The compact store behind a list box: every text comes back exactly as it
// went in, in order, through removals, and a long list of found files costs
// a few bytes more than its names.

#include "platform/list_entries.h"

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
        QString(300000, u'x'),  // longer than a block
        "-->C:\\caf\u00e9\\\U0001F600.txt",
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

TEST(ListEntries, AFoundFileCostsItsNameAndAFewBytes)
{
    // 200 directories of 1000 files, deep paths and short names, as a walk
    // adds them.
    ListEntries entries;
    size_t nameBytes = 0;
    for (int d = 0; d < 200; ++d) {
        const QString directory =
            QStringLiteral("-->C:\\home\\ann\\projects\\scoutly\\build\\dir%1\\").arg(d);
        for (int f = 0; f < 1000; ++f) {
            const QString name = QStringLiteral("file%1.txt").arg(f);
            nameBytes += static_cast<size_t>(name.size()) * sizeof(char16_t);
            entries.append(directory + name);
        }
    }
    ASSERT_EQ(entries.size(), 200000);
    EXPECT_EQ(entries.at(123456),
              QStringLiteral("-->C:\\home\\ann\\projects\\scoutly\\build\\dir123\\file456.txt"));
    const size_t perEntry = (entries.bytes() - nameBytes) / 200000;
    EXPECT_LE(perEntry, 32u) << "beyond its name, an entry costs " << perEntry << " bytes";
}

}  // namespace
