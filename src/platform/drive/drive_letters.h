#pragma once

#include <map>
#include <string>
#include <vector>

// The letters the desktop's volumes are given. A volume keeps its letter
// while it is mounted, whatever else comes and goes, and gets it again when
// it comes back; a new one takes the lowest letter free from D: on, leaving
// the letters of volumes that are away for them while any other is free.
namespace platform {

// A volume the drive table may give a letter: where it is mounted, and what
// it is known by (its file system's UUID where it has one, else where it is
// mounted).
struct Volume {
    std::string hostDir;
    std::string key;
    bool mountRoot = false;  // its directory is the root of a mount while it is there
};

struct LetteredVolume {
    char letter;
    Volume volume;
};

class DriveLetters {
public:
    // The letter given to a volume before, by its key; 0 for none.
    char letterOf(const std::string& key) const;
    // Gives it that letter from now on, and takes the letter from any other.
    void give(char letter, const std::string& key);
    // Every letter given, by key.
    const std::map<std::string, char>& letters() const { return m_letters; }

    // Gives each volume a letter, in the order they come: the one it had,
    // else the lowest free letter from d to z that no other volume had,
    // else the lowest free one at all, taken from a volume that is away.
    // A volume that finds none is left out, in the second list.
    struct Choice {
        std::vector<LetteredVolume> lettered;  // in letter order
        std::vector<Volume> without;
    };
    Choice choose(const std::vector<Volume>& volumes);

private:
    std::map<std::string, char> m_letters;
};

}  // namespace platform
