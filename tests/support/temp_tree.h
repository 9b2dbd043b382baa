#pragma once

#include "platform/drive/file_identity.h"
#include "support/qt_printers.h"

#include <QString>
#include <QTemporaryDir>

#include <initializer_list>
#include <string>
#include <vector>

// A small directory tree for one test, made in a temporary directory from
// two short lists and removed afterwards.
class TempTree {
public:
    TempTree();
    ~TempTree();

    // The host path of the tree's root (no trailing '/').
    std::string root() const { return m_root; }
    // The host path of a relative name in the tree.
    std::string host(const std::string& relative) const;

    // Directories ("a", "a/b"); parents are made as needed.
    void dirs(std::initializer_list<std::string> relatives);
    // Files ("a/x.txt"), each with the given content (empty by default).
    void files(std::initializer_list<std::string> relatives, const std::string& content = {});
    void file(const std::string& relative, const std::string& content);
    // Gives a directory a mode that lets nobody in by itself, so that a walk
    // asks the system whether the user may read and enter it: only root
    // (who may) runs the tests that need it. False, and nothing changed,
    // for another user.
    bool askSystemAboutAccess(const std::string& relative) const;
    // A symbolic link at relative pointing to target (as written).
    void symlink(const std::string& target, const std::string& relative);
    // Sets a file's modification time (local time, seconds precision).
    void setModified(const std::string& relative, int year, int month, int day, int hour, int minute,
                     int second);

    // What a name in the tree is now: the file it leads to, or with
    // followLinks false the name itself (a link as a link). Fails the test
    // where there is nothing.
    platform::FileIdentity identity(const std::string& relative, bool followLinks = true) const;

    // Maps the tree as the only drive of the drive table: letter=root.
    void mapAsDrive(char letter = 'c') const;

private:
    QTemporaryDir m_dir;
    std::string m_root;
};

// Sorted lines of a list of strings, for comparing listings.
std::vector<std::string> sorted(std::vector<std::string> lines);
