// What a drag or a copy of found files hands to another program: the URIs
// and paths of the files that are still the files found, and nothing that
// pasted text could act on.

#include "platform/drive/directory.h"
#include "platform/drive/file_access.h"
#include "platform/window/file_transfer.h"
#include "support/temp_tree.h"

#include <QMimeData>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::TransferredFile;

class FileTransfer : public testing::Test {
protected:
    void SetUp() override
    {
        tree.mapAsDrive('c');
        // The expected URIs below are written as "file://" and the root: a
        // root that needed escaping would have to be escaped there too.
        ASSERT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9/._-]+$"))
                        .match(QString::fromStdString(tree.root()))
                        .hasMatch())
            << tree.root();
        root = QString::fromStdString(tree.root());
    }

    // The three forms the data carries, each as text.
    struct Carried {
        QString uriList;
        QString text;
        QString gnome;
    };
    static Carried carried(const std::vector<TransferredFile>& files)
    {
        const std::unique_ptr<QMimeData> data = platform::fileTransferData(files);
        if (!data)
            return {};
        return {QString::fromLatin1(data->data(QStringLiteral("text/uri-list"))), data->text(),
                QString::fromLatin1(data->data(QStringLiteral("x-special/gnome-copied-files")))};
    }

    TempTree tree;
    QString root;
};

TEST_F(FileTransfer, CarriesEachFileAsAnEscapedUriAndItsPathAsOneHarmlessLine)
{
    tree.dirs({"docs"});
    tree.files({"docs/a.txt", "docs/with space 100%.txt", "docs/line\nbreak.txt", "docs/caf\xe9.txt",
                "docs/r\xe2\x80\xaetxt.exe", "docs/\xc3\xa9t\xc3\xa9.txt", "docs/tab\there.txt",
                "docs/del\x7f.txt", "docs/c1\xc2\x85\xc2\x9b.txt", "docs/iso\xe2\x81\xa6late\xe2\x81\xa9.txt",
                "docs/first\xe2\x81\xa7strong\xe2\x81\xa8.txt", "docs/one\xe2\x80\xa8two\xe2\x80\xa9.txt",
                "docs/zero\xe2\x80\x8bwidth\xef\xbb\xbf.txt"});
    tree.symlink("a.txt", "docs/link.txt");
    const struct {
        const char* name;
        QString dosPath;
        QString uri;   // after "file://" and the root
        QString line;  // the text's line; empty: the URI
    } cases[] = {
        {"a plain name", QStringLiteral("C:\\docs\\a.txt"), QStringLiteral("/docs/a.txt"),
         QStringLiteral("/docs/a.txt")},
        {"a blank and a per cent sign, escaped in the URI only",
         QStringLiteral("C:\\docs\\with space 100%.txt"), QStringLiteral("/docs/with%20space%20100%25.txt"),
         QStringLiteral("/docs/with space 100%.txt")},
        {"UTF-8, escaped byte by byte in the URI", QStringLiteral("C:\\docs\\\u00e9t\u00e9.txt"),
         QStringLiteral("/docs/%C3%A9t%C3%A9.txt"), QStringLiteral("/docs/\u00e9t\u00e9.txt")},
        {"a line break: the line is the URI", QStringLiteral("C:\\docs\\line\nbreak.txt"),
         QStringLiteral("/docs/line%0Abreak.txt"), QString()},
        {"a tab: the line is the URI", QStringLiteral("C:\\docs\\tab\there.txt"),
         QStringLiteral("/docs/tab%09here.txt"), QString()},
        {"a byte that is not UTF-8: the line is the URI",
         QStringLiteral("C:\\docs\\caf") + QChar(0xDCE9) + QStringLiteral(".txt"),
         QStringLiteral("/docs/caf%E9.txt"), QString()},
        {"a right-to-left override: the line is the URI", QStringLiteral("C:\\docs\\r\u202etxt.exe"),
         QStringLiteral("/docs/r%E2%80%AEtxt.exe"), QString()},
        // Control characters a terminal acts on beyond C0: DEL and the C1
        // controls (U+009B is the one-character CSI).
        {"DEL: the line is the URI", QStringLiteral("C:\\docs\\del\x7f.txt"),
         QStringLiteral("/docs/del%7F.txt"), QString()},
        {"C1 controls: the line is the URI", QStringLiteral("C:\\docs\\c1\u0085\u009b.txt"),
         QStringLiteral("/docs/c1%C2%85%C2%9B.txt"), QString()},
        // The isolates reorder what follows them as the overrides do.
        {"left-to-right and right-to-left isolates: the line is the URI",
         QStringLiteral("C:\\docs\\iso\u2066late\u2069.txt"),
         QStringLiteral("/docs/iso%E2%81%A6late%E2%81%A9.txt"), QString()},
        {"right-to-left and first-strong isolates: the line is the URI",
         QStringLiteral("C:\\docs\\first\u2067strong\u2068.txt"),
         QStringLiteral("/docs/first%E2%81%A7strong%E2%81%A8.txt"), QString()},
        // An editor breaks the line at these; pasted, one path becomes two.
        {"line and paragraph separators: the line is the URI",
         QStringLiteral("C:\\docs\\one\u2028two\u2029.txt"),
         QStringLiteral("/docs/one%E2%80%A8two%E2%80%A9.txt"), QString()},
        // Pasted, the path hides characters it has.
        {"characters of no width: the line is the URI", QStringLiteral("C:\\docs\\zero\u200bwidth\ufeff.txt"),
         QStringLiteral("/docs/zero%E2%80%8Bwidth%EF%BB%BF.txt"), QString()},
        {"a link to a file, as the listing finds it", QStringLiteral("C:\\docs\\link.txt"),
         QStringLiteral("/docs/link.txt"), QStringLiteral("/docs/link.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uri = QStringLiteral("file://") + root + c.uri;
        const Carried got = carried({{c.dosPath, {}}});
        EXPECT_EQ(got.uriList, uri + QStringLiteral("\r\n"));
        EXPECT_EQ(got.text, c.line.isEmpty() ? uri : root + c.line);
        EXPECT_EQ(got.gnome, QStringLiteral("copy\n") + uri);
    }
}

TEST_F(FileTransfer, CarriesOnlyTheFilesThatAreStillTheFilesFoundInTheirOrder)
{
    tree.dirs({"docs", "real", "other"});
    tree.files({"docs/a.txt", "docs/b.txt", "docs/gone.txt", "docs/now-a-folder.txt", "docs/fifo.txt",
                "real/c.txt", "other/c.txt", "docs/replaced.txt", "docs/kept.txt"});
    const platform::FileIdentity replacedBefore = tree.identity("docs/replaced.txt");
    const platform::FileIdentity kept = tree.identity("docs/kept.txt");

    // What changes between the search and the drag.
    ASSERT_EQ(::unlink(tree.host("docs/gone.txt").c_str()), 0);
    ASSERT_EQ(::unlink(tree.host("docs/now-a-folder.txt").c_str()), 0);
    tree.dirs({"docs/now-a-folder.txt"});
    ASSERT_EQ(::unlink(tree.host("docs/fifo.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.host("docs/fifo.txt").c_str(), 0600), 0);
    // A folder of the path swapped for a link to another: the path now
    // leads through a link.
    std::filesystem::rename(tree.host("real"), tree.host("was-real"));
    tree.symlink("other", "real");
    // Another file under the same name; the old one is kept elsewhere, so
    // that its inode number cannot be given to the new one.
    ASSERT_EQ(::rename(tree.host("docs/replaced.txt").c_str(), tree.host("docs-held").c_str()), 0);
    std::ofstream(tree.host("docs/replaced.txt")) << "new";

    const std::vector<TransferredFile> files = {
        {QStringLiteral("C:\\docs\\b.txt"), {}},
        {QStringLiteral("C:\\docs\\gone.txt"), {}},
        {QStringLiteral("C:\\docs\\now-a-folder.txt"), {}},
        {QStringLiteral("C:\\docs\\fifo.txt"), {}},
        {QStringLiteral("C:\\real\\c.txt"), {}},
        {QStringLiteral("C:\\docs\\replaced.txt"), replacedBefore},
        {QStringLiteral("C:\\docs\\kept.txt"), kept},
        {QStringLiteral("C:\\docs\\a.txt"), {}},
        {QStringLiteral("D:\\a.txt"), {}},
        {QStringLiteral("C:\\docs\\..\\docs\\a.txt"), {}},
    };
    const QString uri = QStringLiteral("file://") + root;
    const Carried got = carried(files);
    // Another program reads the URI list line by line, every line, the last
    // too, ended by CR LF (RFC 2483).
    EXPECT_EQ(got.uriList, uri + QStringLiteral("/docs/b.txt\r\n") + uri +
                               QStringLiteral("/docs/kept.txt\r\n") + uri +
                               QStringLiteral("/docs/a.txt\r\n"));
    EXPECT_EQ(got.text, root + QStringLiteral("/docs/b.txt\n") + root + QStringLiteral("/docs/kept.txt\n") +
                            root + QStringLiteral("/docs/a.txt"));

    // Nothing left: nothing to carry.
    EXPECT_EQ(platform::fileTransferData({{QStringLiteral("C:\\docs\\gone.txt"), {}}}), nullptr);
    EXPECT_EQ(platform::fileTransferData({}), nullptr);
}

}  // namespace
