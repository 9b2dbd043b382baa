#include "platform/drive/gio_library.h"

#include "platform/drive/gio_functions.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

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

// GIO's functions once it is loaded; null where it cannot be, for now.
const GioLibrary* load(bool& lacksFunctions)
{
    // The open can fail for want of a descriptor, and be tried again later.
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
                     resolve(handle, "g_mount_get_root", l.mountGetRoot) &&
                     resolve(handle, "g_signal_connect_data", l.signalConnectData) &&
                     resolve(handle, "g_signal_handler_disconnect", l.signalHandlerDisconnect);
    // The library stays loaded either way: GIO registers types with GObject
    // that cannot be taken back. One without all of these stays without.
    lacksFunctions = !all;
    return all ? &library : nullptr;
}

}  // namespace

const GioLibrary* gio()
{
    static std::atomic<const GioLibrary*> loaded{nullptr};
    if (const GioLibrary* const library = loaded.load(std::memory_order_acquire))
        return library;
    static std::mutex loading;
    static bool lacksFunctions = false;
    const std::lock_guard lock(loading);
    if (const GioLibrary* const library = loaded.load(std::memory_order_relaxed))
        return library;
    if (lacksFunctions)
        return nullptr;
    const GioLibrary* const library = load(lacksFunctions);
    loaded.store(library, std::memory_order_release);
    return library;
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
