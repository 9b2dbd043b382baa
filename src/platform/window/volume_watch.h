#pragma once

#include <QObject>
#include <QTimer>

#include <vector>

class QSocketNotifier;

namespace platform {

// Follows the volumes the desktop mounts and unmounts while the window is
// open, where the drive table is the default one: the kernel's mount table
// (which flags every mount made or taken away) and GIO's volume monitor
// (which also tells of shares the desktop mounts within its own file
// system). What they tell is taken once the window's thread is free for it
// (a timer, which no wait for a drive delivers), and the table read again.
class VolumeWatch : public QObject {
    Q_OBJECT
public:
    explicit VolumeWatch(QObject* parent = nullptr);
    ~VolumeWatch() override;
    VolumeWatch(const VolumeWatch&) = delete;
    VolumeWatch& operator=(const VolumeWatch&) = delete;

    // A change is known of: the table is read again soon.
    void notice();

signals:
    // The drive table's volumes changed (DriveTable::refreshVolumes).
    void volumesChanged();

private:
    void refresh();
    void watchDesktop();

    int m_mounts = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_soon;
    void* m_monitor = nullptr;  // GIO's volume monitor, held
    std::vector<unsigned long> m_handlers;
};

}  // namespace platform
