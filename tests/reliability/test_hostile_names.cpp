// Host file names that a DOS path can hardly say: control characters,
// blanks at either end, bytes that are not UTF-8, back-slashes, 255 bytes.
// Each is listed, examined, searched and deleted as itself, beside decoys
// that a careless mapping would take it for.

#include "actions/actions.h"
#include "reliability/reliability_support.h"
#include "support/window_test.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;
    std::string host;  // the file's host path relative to the tree
    QString dos;       // the DOS path the program must show for it
    std::vector<std::string> decoys;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

QString dosOf(std::initializer_list<QStringView> parts)
{
    QString path = QStringLiteral("C:\\");
    for (const QStringView part : parts)
        path += part;
    return path;
}

std::vector<NameCase> nameCases()
{
    const QChar backslashStandIn(0xF05C);
    const auto byte = [](int b) { return QChar(0xDC00 + b); };
    const std::string longAscii = std::string(251, 'n') + ".txt";
    std::string longUtf8;
    for (int i = 0; i < 127; ++i)
        longUtf8 += "\xc3\xa9";  // é
    longUtf8 += "x";
    QString longUtf8Dos(127, QChar(0xE9));
    longUtf8Dos += u'x';
    return {
        {"Newline", "two\nlines.txt", "C:\\two\nlines.txt", {"two", "lines.txt", "twolines.txt"}},
        {"Tab", "tab\there.txt", "C:\\tab\there.txt", {"tab here.txt", "tabhere.txt"}},
        {"LeadingBlanks", "   lead.txt", "C:\\   lead.txt", {"lead.txt", " lead.txt"}},
        {"TrailingBlanks", "trail.txt  ", "C:\\trail.txt  ", {"trail.txt"}},
        {"Latin1Byte",
         "caf\xe9.txt",
         dosOf({u"caf", QString(byte(0xE9)), u".txt"}),
         {"caf\xc3\xa9.txt", "caf\xef\xbf\xbd.txt", "caf.txt"}},
        {"LoneBytes",
         "\xff\xfe.txt",
         dosOf({QString(byte(0xFF)) + byte(0xFE), u".txt"}),
         {"\xc3\xbf\xc3\xbe.txt", "\xef\xbf\xbd\xef\xbf\xbd.txt"}},
        {"Backslash",
         "back\\slash.txt",
         dosOf({u"back", QString(backslashStandIn), u"slash.txt"}),
         {"back/slash.txt", "backslash.txt"}},
        // The stand-in character itself, as a name's bytes, is no back-slash.
        {"StandInBytes",
         "\xef\x81\x9c.txt",
         dosOf({QString(byte(0xEF)) + byte(0x81) + byte(0x9C), u".txt"}),
         {"\\.txt"}},
        {"Wildcards", "star*and?.txt", "C:\\star*and?.txt", {"starXandY.txt", "star.txt"}},
        {"Colon", "c:name.txt", "C:\\c:name.txt", {"name.txt", "c/name.txt"}},
        {"ControlCharacters", "\x01\x1b[0m\x7f.txt", "C:\\\x01\x1b[0m\x7f.txt", {"[0m.txt"}},
        {"TwoHundredFiftyFiveBytes",
         longAscii,
         QString::fromStdString("C:\\" + longAscii),
         {longAscii.substr(1)}},
        {"TwoHundredFiftyFiveUtf8Bytes",
         longUtf8,
         QStringLiteral("C:\\") + longUtf8Dos,
         {longUtf8.substr(2)}},
    };
}

class HostileNames : public WindowTest, public testing::WithParamInterface<NameCase> {
protected:
    // Each file holds a marker of its own and has a length of its own.
    void SetUp() override
    {
        WindowTest::SetUp();
        const NameCase& c = GetParam();
        ASSERT_LE(std::filesystem::path(c.host).filename().string().size(), 255u);
        tree.file(c.host, contentOf(0));
        for (size_t i = 0; i < c.decoys.size(); ++i)
            tree.file(c.decoys[i], contentOf(i + 1));
    }

    static std::string contentOf(size_t index)
    {
        return "<mark" + std::to_string(index) + ">" + std::string(index + 1, '.');
    }

    std::string onDisk(const std::string& relative) const
    {
        std::ifstream in(tree.host(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static int indexOf(const Scoutly& w, const QString& entry)
    {
        for (int i = 0; i < w.List1.listCount(); ++i) {
            if (w.List1.list(i) == entry)
                return i;
        }
        return -1;
    }
};

TEST_P(HostileNames, AreListedExaminedSearchedAndDeletedAsThemselves)
{
    const NameCase& c = GetParam();
    const QString entry = QStringLiteral("-->") + c.dos;
    Scoutly w;
    w.show();

    // Listed once, beside every decoy.
    const QStringList entries = findNames(w, QStringLiteral("*.*"));
    EXPECT_EQ(entries.count(entry), 1) << entries.join(u'|').toStdString();
    EXPECT_EQ(entries.size(), static_cast<qsizetype>(c.decoys.size() + 1));

    // Examined: the length is its own.
    const int index = indexOf(w, entry);
    ASSERT_GE(index, 0);
    for (int i = 0; i < w.List1.listCount(); ++i)
        w.List1.setSelected(i, false);
    w.List1.setSelected(index, true);
    EXPECT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: %1 ").arg(contentOf(0).size())))
        << w.FileInfo3DPan.caption().toStdString();

    // Searched: its marker is found in it and nowhere else.
    {
        RunRecorder run(w);
        switchToTextMode(w);
        findText(w, QStringLiteral("<mark0>"));
        EXPECT_EQ(run.hitFiles, QStringList{c.dos});
        EXPECT_EQ(w.TextTB.text(), QString::fromStdString(contentOf(0)));
    }

    // Deleted: that file and no other.
    switchToNameMode(w);
    findNames(w, QStringLiteral("*.*"));
    for (int i = 0; i < w.List1.listCount(); ++i)
        w.List1.setSelected(i, false);
    w.List1.setSelected(indexOf(w, entry), true);
    boxes.clear();
    FileAction(w, QStringLiteral("Delete"));
    EXPECT_EQ(boxTexts(boxes), QStringList{"Are you sure want to delete these files?"}) << "and no failure";
    struct stat st;
    EXPECT_NE(::lstat(tree.host(c.host).c_str(), &st), 0) << "the file is gone";
    for (size_t i = 0; i < c.decoys.size(); ++i)
        EXPECT_EQ(onDisk(c.decoys[i]), contentOf(i + 1)) << c.decoys[i];
    EXPECT_EQ(indexOf(w, entry), -1);
    EXPECT_EQ(w.List1.listCount(), static_cast<int>(c.decoys.size()));
}

// Names made to look like others: a right-to-left override that shows an
// executable as a text file, a line separator that shows a name as two
// lines, characters of no width that make a name look like a decoy's. The
// window shows each as it is, wherever it shows a name, and acts on the
// file itself; a copy carries it as its URI.
class DisguisingNames : public WindowTest {};

TEST_F(DisguisingNames, AreShownAsTheyAreAndActedOnAsThemselves)
{
    tree.file("c\xe2\x80\xaetxt.exe", "the disguised program");
    tree.file("cexe.txt", "a decoy");
    tree.file("two\xe2\x80\xa8lines.txt", "one name");
    tree.file("zero\xe2\x80\x8bwidth.txt", "hidden character");
    tree.file("zerowidth.txt", "a decoy");
    tree.file("f\xe2\x80\xaeold/in.txt", "in a folder");
    Scoutly w;
    w.show();
    findNames(w, QStringLiteral("*.*"));

    // What the list shows, and what it holds, entry by entry.
    const QStringList held = {
        QStringLiteral("-->C:\\cexe.txt"),
        QStringLiteral("-->C:\\c\u202etxt.exe"),
        QStringLiteral("-->C:\\two\u2028lines.txt"),
        QStringLiteral("-->C:\\zerowidth.txt"),
        QStringLiteral("-->C:\\zero\u200bwidth.txt"),
        QStringLiteral("-->C:\\f\u202eold\\in.txt"),
    };
    const QStringList shown = {
        QStringLiteral("-->C:\\cexe.txt"),
        QStringLiteral("-->C:\\c\\u202Etxt.exe"),
        QStringLiteral("-->C:\\two\\u2028lines.txt"),
        QStringLiteral("-->C:\\zerowidth.txt"),
        QStringLiteral("-->C:\\zero\\u200Bwidth.txt"),
        QStringLiteral("-->C:\\f\\u202Eold\\in.txt"),
    };
    ASSERT_EQ(listEntries(w.List1), held);
    for (int i = 0; i < w.List1.listCount(); ++i)
        EXPECT_EQ(w.List1.view()->model()->index(i, 0).data(Qt::DisplayRole).toString(), shown[i]);
    // The folder in the directory list, too.
    QStringList folders;
    for (int i = 0; i < w.Dir1.listWidget()->count(); ++i)
        folders << w.Dir1.listWidget()->item(i)->text();
    EXPECT_TRUE(folders.contains(QStringLiteral("f\\u202Eold"))) << folders.join(u'|').toStdString();

    // Copied, the disguised program is its URI, not a line that reads as
    // the decoy.
    for (int i = 0; i < w.List1.listCount(); ++i)
        w.List1.setSelected(i, i == 1);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(w.List1.view(), &copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("file://") +
                                                        QString::fromStdString(tree.root()) +
                                                        QStringLiteral("/c%E2%80%AEtxt.exe"));

    // The line of the search names the file it is in as it is.
    {
        RunRecorder run(w);
        switchToTextMode(w);
        findText(w, QStringLiteral("one name"));
        ASSERT_EQ(run.hitFiles, QStringList{QStringLiteral("C:\\two\u2028lines.txt")});
        EXPECT_EQ(qobject_cast<QLineEdit*>(w.SearchingTB.widget())->text(),
                  QStringLiteral("C:\\two\\u2028lines.txt"));
        EXPECT_EQ(w.SearchingTB.text(), QStringLiteral("C:\\two\u2028lines.txt"));
    }

    // Deleted: the disguised program, not the decoy.
    switchToNameMode(w);
    findNames(w, QStringLiteral("*.*"));
    for (int i = 0; i < w.List1.listCount(); ++i)
        w.List1.setSelected(i, i == 1);
    FileAction(w, QStringLiteral("Delete"));
    EXPECT_FALSE(std::filesystem::exists(tree.host("c\xe2\x80\xaetxt.exe")));
    EXPECT_TRUE(std::filesystem::exists(tree.host("cexe.txt")));
}

INSTANTIATE_TEST_SUITE_P(OddNames, HostileNames, testing::ValuesIn(nameCases()),
                         [](const testing::TestParamInfo<NameCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
