#include "platform/drive/drive_letters.h"

#include <algorithm>
#include <set>

namespace platform {

namespace {

// C: is the root's; the volumes' letters begin after it.
constexpr char FirstVolumeLetter = 'd';
constexpr char LastLetter = 'z';

}  // namespace

char DriveLetters::letterOf(const std::string& key) const
{
    const auto it = m_letters.find(key);
    return it == m_letters.end() ? 0 : it->second;
}

void DriveLetters::give(char letter, const std::string& key)
{
    for (auto it = m_letters.begin(); it != m_letters.end();) {
        if (it->second == letter && it->first != key)
            it = m_letters.erase(it);
        else
            ++it;
    }
    m_letters[key] = letter;
}

DriveLetters::Choice DriveLetters::choose(const std::vector<Volume>& volumes)
{
    Choice choice;
    std::set<char> taken;
    std::set<std::string> keys;
    std::vector<const Volume*> waiting;
    // Those that had a letter first, so that no newcomer takes it.
    for (const Volume& volume : volumes) {
        if (!keys.insert(volume.key).second)
            continue;  // the same volume twice: the first place counts
        const char had = letterOf(volume.key);
        if (had != 0 && taken.insert(had).second)
            choice.lettered.push_back({had, volume});
        else
            waiting.push_back(&volume);
    }
    std::set<char> held;  // by volumes that are away, kept for them
    for (const auto& [key, letter] : m_letters) {
        if (keys.count(key) == 0)
            held.insert(letter);
    }
    const auto firstFree = [&](bool evenHeld) -> char {
        for (char letter = FirstVolumeLetter; letter <= LastLetter; ++letter) {
            if (taken.count(letter) == 0 && (evenHeld || held.count(letter) == 0))
                return letter;
        }
        return 0;
    };
    for (const Volume* volume : waiting) {
        char letter = firstFree(false);
        if (letter == 0)
            letter = firstFree(true);
        if (letter == 0) {
            choice.without.push_back(*volume);
            continue;
        }
        taken.insert(letter);
        held.erase(letter);
        give(letter, volume->key);
        choice.lettered.push_back({letter, *volume});
    }
    std::sort(choice.lettered.begin(), choice.lettered.end(),
              [](const LetteredVolume& a, const LetteredVolume& b) { return a.letter < b.letter; });
    return choice;
}

}  // namespace platform
