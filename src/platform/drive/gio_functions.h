#pragma once

// GIO before any Qt header: Qt defines "signals" as a macro.
#include <gio/gio.h>

namespace platform {

// The functions of GIO that the program calls. GIO is loaded the first time
// it is asked for, not with the program: it and the libraries it brings
// cost a few milliseconds at every start, and a start needs it only for
// the desktop's volumes, which a drive table that is given does without.
// A file opened with its default application asks for it too.
struct GioLibrary {
    decltype(&::g_object_unref) objectUnref;
    decltype(&::g_io_error_quark) ioErrorQuark;
    decltype(&::g_file_new_for_path) fileNewForPath;
    decltype(&::g_file_get_path) fileGetPath;
    decltype(&::g_file_query_default_handler) fileQueryDefaultHandler;
    decltype(&::g_app_launch_context_new) appLaunchContextNew;
    decltype(&::g_app_info_launch) appInfoLaunch;
    decltype(&::g_volume_monitor_get) volumeMonitorGet;
    decltype(&::g_volume_monitor_get_mounts) volumeMonitorGetMounts;
    decltype(&::g_mount_is_shadowed) mountIsShadowed;
    decltype(&::g_mount_get_root) mountGetRoot;
    decltype(&::g_signal_connect_data) signalConnectData;
    decltype(&::g_signal_handler_disconnect) signalHandlerDisconnect;
};

// GIO, loaded the first time it can be and kept; null while it cannot be
// (no descriptor free to open it with: tried again at the next call), and
// where the system has no GIO that offers all of these. For the platform's
// own files: GIO's headers come with it.
const GioLibrary* gio();

}  // namespace platform
