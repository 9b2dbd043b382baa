#include "platform/gio_library.h"

#include "platform/gio_functions.h"

#include <dlfcn.h>

namespace platform {

namespace {

// The soname the program was built against, as the dynamic linker would
// have looked it up.
constexpr const char* GioSoname = "libgio-2.0.so.0";

template <typename Function>
bool resolve(void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

const GioLibrary* load()
{
    void* const handle = dlopen(GioSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    static GioLibrary library;
    GioLibrary& l = library;
    // GObject's own functions are found through GIO, which links it.
    const bool all = resolve(handle, "g_object_unref", l.objectUnref) &&
                     resolve(handle, "g_io_error_quark", l.ioErrorQuark) &&
                     resolve(handle, "g_file_new_for_path", l.fileNewForPath) &&
                     resolve(handle, "g_file_get_path", l.fileGetPath) &&
                     resolve(handle, "g_file_query_default_handler", l.fileQueryDefaultHandler) &&
                     resolve(handle, "g_app_launch_context_new", l.appLaunchContextNew) &&
                     resolve(handle, "g_app_info_launch", l.appInfoLaunch) &&
                     resolve(handle, "g_volume_monitor_get", l.volumeMonitorGet) &&
                     resolve(handle, "g_volume_monitor_get_mounts", l.volumeMonitorGetMounts) &&
                     resolve(handle, "g_mount_is_shadowed", l.mountIsShadowed) &&
                     resolve(handle, "g_mount_get_root", l.mountGetRoot);
    // The library stays loaded either way: GIO registers types with GObject
    // that cannot be taken back.
    return all ? &library : nullptr;
}

}  // namespace

const GioLibrary* gio()
{
    static const GioLibrary* const loaded = load();
    return loaded;
}

bool loadGio()
{
    return gio() != nullptr;
}

bool gioIsLoaded()
{
    void* const handle = dlopen(GioSoname, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

}  // namespace platform
