#include "platform/drive/worker_thread.h"

#include "platform/drive/sys_calls.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {

std::thread startWorkerThread(std::function<void()> work)
{
    if (sys::refusesThread())
        throw std::system_error(errno, std::generic_category(), "no thread to be had");
    return std::thread(std::move(work));
}

void becomeWorker(int niceSteps, const char* name)
{
    // On Linux a thread's nice value is its own, set through its thread id.
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, thread, now + niceSteps);
    ::pthread_setname_np(::pthread_self(), name);
    sys::markWorkerThread();
}

}  // namespace platform
