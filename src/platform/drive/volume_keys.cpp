#include "platform/drive/volume_keys.h"

#include <dirent.h>
#include <sys/stat.h>

namespace platform {

DeviceUuids deviceUuidsIn(const std::string& directory)
{
    DeviceUuids uuids;
    DIR* const dir = ::opendir(directory.c_str());
    if (!dir)
        return uuids;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        struct stat st;
        if (::stat((directory + '/' + name).c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            uuids.emplace_back(st.st_rdev, name);
    }
    ::closedir(dir);
    return uuids;
}

std::string volumeKey(const std::string& hostDir, const Mount* mount, const DeviceUuids& uuids)
{
    if (mount) {
        dev_t device = mount->device;
        // A file system that numbers its own devices (btrfs) still names the
        // disk it is on as its source.
        struct stat st;
        if (mount->source.starts_with("/dev/") && ::stat(mount->source.c_str(), &st) == 0 &&
            S_ISBLK(st.st_mode))
            device = st.st_rdev;
        for (const auto& [uuidDevice, uuid] : uuids) {
            if (uuidDevice == device || uuidDevice == mount->device)
                return "uuid:" + uuid;
        }
    }
    return "path:" + hostDir;
}

}  // namespace platform
