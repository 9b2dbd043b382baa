#include "platform/drive/desktop_volumes.h"

#include "platform/drive/gio_functions.h"

#include <algorithm>

namespace platform {

std::vector<std::string> desktopVolumes()
{
    std::vector<std::string> paths;
    const GioLibrary* const g = gio();
    if (!g)
        return paths;  // no desktop volumes without GIO
    GVolumeMonitor* monitor = g->volumeMonitorGet();
    GList* mounts = g->volumeMonitorGetMounts(monitor);
    for (GList* item = mounts; item != nullptr; item = item->next) {
        auto* mount = static_cast<GMount*>(item->data);
        if (g->mountIsShadowed(mount))
            continue;
        GFile* root = g->mountGetRoot(mount);
        if (gchar* path = g->fileGetPath(root)) {
            if (path[0] == '/')
                paths.emplace_back(path);
            g_free(path);
        }
        g->objectUnref(root);
    }
    g_list_free_full(mounts, g->objectUnref);
    g->objectUnref(monitor);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

}  // namespace platform
