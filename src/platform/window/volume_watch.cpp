// GIO before any Qt header: Qt defines "signals" as a macro.
#include "platform/drive/gio_functions.h"

#include "platform/window/volume_watch.h"

#include "platform/drive/dos_drives.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

void onMount(GVolumeMonitor*, GMount*, gpointer watch)
{
    static_cast<VolumeWatch*>(watch)->notice();
}

}  // namespace

VolumeWatch::VolumeWatch(QObject* parent) : QObject(parent)
{
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, [this] { refresh(); });
    // A table that SCOUTLY_DRIVES sets is the user's, whatever is mounted.
    if (!DriveTable::instance().followsVolumes())
        return;
    m_mounts = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (m_mounts >= 0) {
        m_notifier = new QSocketNotifier(m_mounts, QSocketNotifier::Exception, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { notice(); });
    }
    watchDesktop();
}

void VolumeWatch::watchDesktop()
{
    const GioLibrary* const g = gio();
    if (!g)
        return;
    GVolumeMonitor* const monitor = g->volumeMonitorGet();
    m_monitor = monitor;
    for (const char* signal : {"mount-added", "mount-removed", "mount-changed"})
        m_handlers.push_back(g->signalConnectData(monitor, signal, G_CALLBACK(onMount), this, nullptr,
                                                  static_cast<GConnectFlags>(0)));
}

VolumeWatch::~VolumeWatch()
{
    if (m_monitor) {
        const GioLibrary* const g = gio();
        for (const unsigned long handler : m_handlers)
            g->signalHandlerDisconnect(m_monitor, handler);
        g->objectUnref(m_monitor);
    }
    delete m_notifier;
    if (m_mounts >= 0)
        ::close(m_mounts);
}

void VolumeWatch::notice()
{
    m_soon.start();
}

void VolumeWatch::refresh()
{
    if (DriveTable::instance().refreshVolumes())
        emit volumesChanged();
}

}  // namespace platform
