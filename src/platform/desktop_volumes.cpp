// GIO before any Qt header: Qt defines "signals" as a macro.
#include <gio/gio.h>

#include "platform/desktop_volumes.h"

#include <algorithm>

namespace platform {

std::vector<std::string> desktopVolumes()
{
    std::vector<std::string> paths;
    GVolumeMonitor* monitor = g_volume_monitor_get();
    GList* mounts = g_volume_monitor_get_mounts(monitor);
    for (GList* item = mounts; item != nullptr; item = item->next) {
        GMount* mount = G_MOUNT(item->data);
        if (g_mount_is_shadowed(mount))
            continue;
        GFile* root = g_mount_get_root(mount);
        if (gchar* path = g_file_get_path(root)) {
            if (path[0] == '/')
                paths.emplace_back(path);
            g_free(path);
        }
        g_object_unref(root);
    }
    g_list_free_full(mounts, g_object_unref);
    g_object_unref(monitor);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

}  // namespace platform
