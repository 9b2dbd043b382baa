#include "platform/drive/dos_drives.h"

#include "platform/drive/ascii.h"
#include "platform/drive/deadline_calls.h"
#include "platform/drive/desktop_volumes.h"
#include "platform/drive/directory.h"
#include "platform/drive/mount_table.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/drive_probe.h"
#include "platform/drive/letters_file.h"
#include "platform/drive/volume_keys.h"

#include <QByteArray>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

namespace platform {

namespace {

constexpr bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

constexpr bool isAsciiLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr char lowerLetter(char16_t c)
{
    return static_cast<char>(lowerAscii(c));
}

// An absolute host directory without doubled or trailing separators and
// without "." or ".." components (".." is taken lexically).
std::string normalizedHostDirectory(const std::string& dir)
{
    std::vector<std::string_view> parts;
    std::string_view rest(dir);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    std::string result;
    for (const std::string_view part : parts) {
        result += '/';
        result += part;
    }
    return result.empty() ? std::string("/") : result;
}

}  // namespace

DriveTable& DriveTable::instance()
{
    static DriveTable table;
    return table;
}

DriveTable::DriveTable()
{
    loadFromEnvironment();
}

DriveTableText DriveTable::parse(const QString& text)
{
    DriveTableText result;
    std::set<char> lettersGiven;
    const QStringList entries = text.split(QLatin1Char(';'));
    for (const QString& written : entries) {
        const QString entry = written.trimmed();
        if (entry.isEmpty())
            continue;
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals < 0) {
            result.badEntries << entry;
            continue;
        }
        const QString letterText = entry.left(equals).trimmed();
        const QString dirText = entry.mid(equals + 1).trimmed();
        if (letterText.size() != 1 || !isAsciiLetter(letterText[0].unicode())) {
            result.badEntries << entry;
            continue;
        }
        const char letter = lowerLetter(letterText[0].unicode());
        const bool given = !lettersGiven.insert(letter).second;
        if (given || dirText.isEmpty() || dirText[0] != QLatin1Char('/')) {
            result.badEntries << entry;
            continue;
        }
        result.drives.push_back({letter, normalizedHostDirectory(dosNameToHost(dirText))});
    }
    std::sort(result.drives.begin(), result.drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return result;
}

namespace {

std::string mountTableText()
{
    std::ifstream in("/proc/self/mounts");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// C: and the volumes with the letters they were given.
std::vector<Drive> drivesOf(const DriveLetters::Choice& choice)
{
    std::vector<Drive> drives{{'c', "/"}};
    for (const LetteredVolume& lettered : choice.lettered)
        drives.push_back({lettered.letter, lettered.volume.hostDir, lettered.volume.mountRoot});
    return drives;
}

}  // namespace

std::vector<Drive> DriveTable::defaultDrives()
{
    return defaultDrivesFrom(mountTableText(), desktopVolumes());
}

std::vector<Drive> DriveTable::defaultDrivesFrom(std::string_view mounts,
                                                 const std::vector<std::string>& desktopVolumes)
{
    DriveLetters letters;
    return drivesOf(letters.choose(defaultVolumesFrom(mounts, desktopVolumes)));
}

std::vector<Volume> DriveTable::defaultVolumesFrom(std::string_view mounts,
                                                   const std::vector<std::string>& desktopVolumes)
{
    static constexpr std::string_view VolumeParents[] = {"/media/", "/run/media/", "/mnt/"};
    std::set<std::string> volumes;  // ordered by mount point
    std::set<std::string> points;   // every mount point
    std::istringstream lines{std::string(mounts)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type))
            continue;
        const std::string dir = normalizedHostDirectory(unescapeMountField(mountPoint));
        points.insert(dir);
        if (isPseudoFileSystem(type))
            continue;
        for (const std::string_view parent : VolumeParents) {
            if (dir.size() > parent.size() && dir.starts_with(parent)) {
                volumes.insert(dir);
                break;
            }
        }
    }

    // The desktop's own volumes that the mount points did not give, in the
    // order of their paths; "/" is C: already.
    std::set<std::string> desktops;
    for (const std::string& volume : desktopVolumes) {
        if (volume.empty() || volume[0] != '/')
            continue;
        const std::string dir = normalizedHostDirectory(volume);
        if (dir != "/" && volumes.count(dir) == 0)
            desktops.insert(dir);
    }

    std::vector<Volume> result;
    for (const std::set<std::string>* group : {&volumes, &desktops}) {
        for (const std::string& dir : *group)
            result.push_back({dir, dir, points.count(dir) != 0});
    }
    return result;
}

namespace {

// The volumes of the default table, each known by its file system's UUID
// where it has one (volume_keys.h).
std::vector<Volume> keyedVolumes()
{
    std::vector<Volume> volumes = DriveTable::defaultVolumesFrom(mountTableText(), desktopVolumes());
    const std::vector<Mount> mounts = readMountTable();
    const DeviceUuids uuids = deviceUuidsIn("/dev/disk/by-uuid");
    for (Volume& volume : volumes)
        volume.key =
            volumeKey(volume.hostDir, volume.mountRoot ? mountAt(mounts, volume.hostDir) : nullptr, uuids);
    return volumes;
}

}  // namespace

bool DriveTable::refreshVolumes()
{
    if (!m_default)
        return false;
    return takeVolumes(keyedVolumes());
}

bool DriveTable::takeVolumes(const std::vector<Volume>& volumes)
{
    const std::map<std::string, char> before = m_letters.letters();
    const DriveLetters::Choice choice = m_letters.choose(volumes);
    if (m_letters.letters() != before)
        rememberLetters();
    for (const Volume& volume : choice.without) {
        if (std::find(m_namedWithoutLetter.begin(), m_namedWithoutLetter.end(), volume.key) !=
            m_namedWithoutLetter.end())
            continue;
        m_namedWithoutLetter.push_back(volume.key);
        m_withoutLetter << QString::fromUtf8(volume.hostDir.data(),
                                             static_cast<qsizetype>(volume.hostDir.size()));
    }
    std::vector<Drive> drives = drivesOf(choice);
    const auto same = [](const Drive& a, const Drive& b) {
        return a.letter == b.letter && a.hostDir == b.hostDir && a.mountRoot == b.mountRoot;
    };
    // A volume without a letter to name is news too.
    if (std::equal(drives.begin(), drives.end(), m_drives.begin(), m_drives.end(), same))
        return !m_withoutLetter.isEmpty();
    // A drive that stays keeps its current directory.
    std::vector<QString> current;
    for (const Drive& drive : drives) {
        const int before = indexOf(drive.letter);
        const bool stays = before >= 0 && m_drives[static_cast<size_t>(before)].hostDir == drive.hostDir;
        current.push_back(stays ? m_current[static_cast<size_t>(before)] : rootOf(QLatin1Char(drive.letter)));
    }
    m_drives = std::move(drives);
    m_current = std::move(current);
    m_gone = m_letters.letters().size() - choice.lettered.size();
    const std::lock_guard lock(m_sharedLock);
    m_shared = std::make_shared<const std::vector<Drive>>(m_drives);
    return true;
}

bool DriveTable::isGone(QChar letter) const
{
    // Asked at every file a walk yields after: nearly always none is.
    if (m_gone == 0 || !isAsciiLetter(letter.unicode()) || find(letter))
        return false;
    const char lower = lowerLetter(letter.unicode());
    for (const auto& [key, given] : m_letters.letters()) {
        if (given == lower)
            return true;
    }
    return false;
}

QStringList DriveTable::takeVolumesWithoutLetter()
{
    return std::exchange(m_withoutLetter, {});
}

QStringList DriveTable::takeBadEntriesToName()
{
    if (std::exchange(m_badEntriesNamed, true))
        return {};
    return m_badEntries;
}

void DriveTable::loadFromEnvironment()
{
    m_badEntries.clear();
    m_badEntriesNamed = false;
    std::vector<Drive> drives;
    const QByteArray raw = qgetenv("SCOUTLY_DRIVES");
    if (!raw.isEmpty()) {
        DriveTableText parsed = parse(hostNameToDos(std::string_view(raw.constData(), raw.size())));
        drives = std::move(parsed.drives);
        // Named to the user as typed: the stand-ins for host bytes (a
        // back-slash above all, as in "d=D:\data") become those bytes again.
        for (const QString& entry : parsed.badEntries) {
            const std::string bytes = dosNameToHost(entry);
            m_badEntries << QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        }
    }
    const bool fromVariable = !drives.empty();
    if (fromVariable) {
        setDrives(std::move(drives));
        m_fromVariable = true;
        return;
    }
    setDrives({});
    m_default = true;
    m_configDirectory = configurationDirectory();
    m_letters = readDriveLetters(m_configDirectory);
    takeVolumes(keyedVolumes());
}

void DriveTable::rememberLetters() const
{
    // A file that cannot be written costs nothing: the letters hold for as
    // long as the program runs.
    runWithDeadline(m_configDirectory, [directory = m_configDirectory, letters = m_letters] {
        writeDriveLetters(directory, letters);
    });
}

void DriveTable::setDrives(std::vector<Drive> drives)
{
    m_fromVariable = false;
    m_default = false;
    m_letters = DriveLetters();
    m_withoutLetter.clear();
    m_namedWithoutLetter.clear();
    m_gone = 0;
    m_drives.clear();
    for (Drive& drive : drives) {
        drive.letter = lowerLetter(static_cast<unsigned char>(drive.letter));
        drive.hostDir = normalizedHostDirectory(drive.hostDir);
        if (indexOf(drive.letter) < 0)
            m_drives.push_back(std::move(drive));
    }
    std::sort(m_drives.begin(), m_drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    m_current.clear();
    for (const Drive& drive : m_drives)
        m_current.push_back(rootOf(QLatin1Char(drive.letter)));
    const std::lock_guard lock(m_sharedLock);
    m_shared = std::make_shared<const std::vector<Drive>>(m_drives);
}

std::optional<Drive> DriveTable::sharedDriveOf(char letter) const
{
    std::shared_ptr<const std::vector<Drive>> drives;
    {
        const std::lock_guard lock(m_sharedLock);
        drives = m_shared;
    }
    for (const Drive& drive : *drives) {
        if (drive.letter == letter)
            return drive;
    }
    return std::nullopt;
}

std::string DriveTable::hostDirectoryOf(char letter) const
{
    const std::optional<Drive> drive = sharedDriveOf(letter);
    return drive ? drive->hostDir : std::string();
}

bool DriveTable::isDriveRoot(const std::string& hostDir)
{
    const DriveTable& table = instance();
    std::shared_ptr<const std::vector<Drive>> drives;
    {
        const std::lock_guard lock(table.m_sharedLock);
        drives = table.m_shared;
    }
    return std::any_of(drives->begin(), drives->end(),
                       [&hostDir](const Drive& drive) { return drive.hostDir == hostDir; });
}

int DriveTable::indexOf(char letter) const
{
    for (size_t i = 0; i < m_drives.size(); ++i) {
        if (m_drives[i].letter == letter)
            return static_cast<int>(i);
    }
    return -1;
}

const Drive* DriveTable::find(QChar letter) const
{
    if (!isAsciiLetter(letter.unicode()))
        return nullptr;
    const int index = indexOf(lowerLetter(letter.unicode()));
    return index < 0 ? nullptr : &m_drives[static_cast<size_t>(index)];
}

bool DriveTable::isReady(QChar letter) const
{
    if (!isAsciiLetter(letter.unicode()))
        return false;
    const std::optional<Drive> drive = sharedDriveOf(lowerLetter(letter.unicode()));
    // A volume's mount is looked for in the mount table, which asks no file
    // system anything, before its directory is probed.
    return drive && (!drive->mountRoot || mountAt(readMountTable(), drive->hostDir)) &&
           probeDriveDirectory(drive->hostDir);
}

QString DriveTable::rootOf(QChar letter)
{
    return QString(letter.toUpper()) + QStringLiteral(":\\");
}

QString DriveTable::currentDirectory(QChar letter) const
{
    if (!isAsciiLetter(letter.unicode()))
        return {};
    const int index = indexOf(lowerLetter(letter.unicode()));
    return index < 0 ? QString() : m_current[static_cast<size_t>(index)];
}

void DriveTable::setCurrentDirectory(const QString& dosPath)
{
    const int index = indexOf(driveLetterOf(dosPath));
    if (index >= 0)
        m_current[static_cast<size_t>(index)] = normalizedDosPath(dosPath);
}

QString DriveTable::startDirectory() const
{
    if (m_drives.empty())
        return {};
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) != nullptr) {
        const QString dos = toDos(buffer);
        if (!dos.isEmpty())
            return dos;
    }
    return rootOf(QLatin1Char(m_drives.front().letter));
}

DriveTable::Folder DriveTable::folderOnDrive(const std::string& hostPath) const
{
    // The folder as the user wrote it: bytes that are not UTF-8 shown as
    // U+FFFD.
    const QString named = QLatin1Char('\'') +
                          QString::fromUtf8(hostPath.data(), static_cast<qsizetype>(hostPath.size())) +
                          QLatin1Char('\'');
    const auto refused = [](const QString& error) { return Folder{QString(), error}; };
    if (hostPath.empty())
        return refused(QStringLiteral("No folder named."));
    // A folder on a share whose server has gone is not waited for.
    char cwd[PATH_MAX];
    const std::string absolute = hostPath[0] == '/' || ::getcwd(cwd, sizeof cwd) == nullptr
                                     ? hostPath
                                     : std::string(cwd) + '/' + hostPath;
    if (!pathAnswers(absolute))
        return refused(QStringLiteral("The folder %1 is on a drive that does not answer.").arg(named));
    char* real = ::realpath(hostPath.c_str(), nullptr);
    if (real == nullptr) {
        const int err = errno;
        if (err == ENOENT)
            return refused(QStringLiteral("No such folder: %1.").arg(named));
        if (err == ENOTDIR)
            return refused(QStringLiteral("%1 is not a folder.").arg(named));
        return refused(QStringLiteral("Cannot open the folder %1: %2.")
                           .arg(named, QString::fromLocal8Bit(std::strerror(err))));
    }
    const std::string path(real);
    std::free(real);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return refused(QStringLiteral("%1 is not a folder.").arg(named));
    if (::access(path.c_str(), R_OK | X_OK) != 0) {
        return refused(QStringLiteral("Cannot open the folder %1: %2.")
                           .arg(named, QString::fromLocal8Bit(std::strerror(errno))));
    }
    const QString dos = toDos(path);
    if (dos.isEmpty()) {
        return refused(
            m_fromVariable
                ? QStringLiteral("The folder %1 is on none of the drives of SCOUTLY_DRIVES.").arg(named)
                : QStringLiteral("The folder %1 is on no drive.").arg(named));
    }
    return Folder{dos, QString()};
}

std::string DriveTable::joinedHostPath(const HostParts& parts)
{
    std::string host = parts.driveDir;
    for (const std::string& name : parts.names) {
        if (host.back() != '/')
            host += '/';
        host += name;
    }
    return host;
}

std::string DriveTable::toHost(const QString& dosPath) const
{
    return joinedHostPath(mapToHost(dosPath, true));
}

std::string DriveTable::toHostUnchecked(const QString& dosPath) const
{
    return joinedHostPath(mapToHost(dosPath, false));
}

DriveTable::HostParts DriveTable::toHostParts(const QString& dosPath) const
{
    return mapToHost(dosPath, false);
}

DriveTable::HostParts DriveTable::mapToHost(const QString& dosPath, bool checkReady) const
{
    const char letter = driveLetterOf(dosPath);
    if (letter == 0)
        throw FileError(ErrorNumber::PathNotFound, dosPath, QStringLiteral("no drive letter"));
    const int index = indexOf(letter);
    const auto notReady = [&] {
        return FileError(ErrorNumber::DiskNotReady, dosPath, QStringLiteral("drive not ready"));
    };
    if (index < 0 && isGone(QLatin1Char(letter)))
        throw notReady();
    if (index < 0)
        throw FileError(ErrorNumber::DeviceUnavailable, dosPath, QStringLiteral("no such drive"));
    const Drive& drive = m_drives[static_cast<size_t>(index)];
    if (checkReady && !probeDriveDirectory(drive.hostDir))
        throw notReady();
    const auto refuse = [&] {
        if (!checkReady && !probeDriveDirectory(drive.hostDir))
            return notReady();
        return FileError(ErrorNumber::PathNotFound, dosPath, QStringLiteral("not a valid path"));
    };

    HostParts parts{drive.hostDir, {}, drive.mountRoot};
    QStringView rest = QStringView(dosPath).mid(2);
    if (rest.isEmpty())
        return parts;
    if (!isSeparator(rest[0]))
        throw refuse();
    rest = rest.mid(1);
    while (!rest.isEmpty()) {
        qsizetype end = 0;
        while (end < rest.size() && !isSeparator(rest[end]))
            ++end;
        const QStringView name = rest.left(end);
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(u'\0')))
            throw refuse();
        parts.names.push_back(dosNameToHost(name));
        // One separator may end the path.
        rest = end < rest.size() ? rest.mid(end + 1) : QStringView();
    }
    return parts;
}

QString DriveTable::toDos(const std::string& hostPath) const
{
    if (hostPath.empty() || hostPath[0] != '/')
        return {};
    int best = -1;
    size_t bestLength = 0;
    for (size_t i = 0; i < m_drives.size(); ++i) {
        const std::string& dir = m_drives[i].hostDir;
        const bool holds = dir == "/" || (hostPath.starts_with(dir) &&
                                          (hostPath.size() == dir.size() || hostPath[dir.size()] == '/'));
        if (holds && (best < 0 || dir.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = dir.size();
        }
    }
    if (best < 0)
        return {};

    const Drive& drive = m_drives[static_cast<size_t>(best)];
    QString dos = rootOf(QLatin1Char(drive.letter));
    std::string_view rest(hostPath);
    rest.remove_prefix(drive.hostDir == "/" ? 1 : drive.hostDir.size());
    bool first = true;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        if (name == "." || name == "..")
            return {};
        if (!name.empty()) {
            if (!first)
                dos += QLatin1Char('\\');
            dos += hostNameToDos(name);
            first = false;
        }
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return dos;
}

FileError fileErrorFor(int err, Target target, const QString& dosPath)
{
    // A call that did not answer in time already says the drive is not
    // ready; anything else asks the drive's probe.
    if (err == ETIMEDOUT)
        return FileError(ErrorNumber::DiskNotReady, dosPath, QStringLiteral("drive not ready"));
    const char letter = driveLetterOf(dosPath);
    if (letter != 0 && !DriveTable::instance().hostDirectoryOf(letter).empty() &&
        !DriveTable::instance().isReady(QLatin1Char(letter)))
        return FileError(ErrorNumber::DiskNotReady, dosPath, errorText(err));
    return FileError::fromErrno(err, target, dosPath);
}

char driveLetterOf(const QString& dosPath)
{
    if (dosPath.size() < 2 || dosPath[1] != QLatin1Char(':') || !isAsciiLetter(dosPath[0].unicode()))
        return 0;
    return lowerLetter(dosPath[0].unicode());
}

QString normalizedDosPath(const QString& dosPath)
{
    QString result;
    result.reserve(dosPath.size() + 1);
    qsizetype start = 0;
    if (driveLetterOf(dosPath) != 0) {
        result += dosPath[0].toUpper();
        result += QLatin1Char(':');
        start = 2;
    }
    for (qsizetype i = start; i < dosPath.size(); ++i) {
        const QChar c = dosPath[i];
        if (isSeparator(c)) {
            if (!result.endsWith(QLatin1Char('\\')))
                result += QLatin1Char('\\');
        } else {
            result += c;
        }
    }
    const bool hasLetter = start == 2;
    if (hasLetter && result.size() == 2)
        result += QLatin1Char('\\');
    else if (result.size() > (hasLetter ? 3 : 1) && result.endsWith(QLatin1Char('\\')))
        result.chop(1);
    return result;
}

}  // namespace platform
