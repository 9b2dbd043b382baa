#include "platform/drive/waiting_pass.h"

#include "platform/drive/sys_calls.h"

#include <utility>

namespace platform {

namespace {

thread_local std::function<void()> t_pass;
thread_local bool t_inPass = false;
thread_local uint64_t t_passes = 0;

}  // namespace

void setWaitingPass(std::function<void()> pass)
{
    t_pass = std::move(pass);
}

bool hasWaitingPass()
{
    return static_cast<bool>(t_pass);
}

void runWaitingPass()
{
    // A wait inside the pass (something it delivers asks a drive) waits
    // without one.
    if (!t_pass || t_inPass)
        return;
    // What the pass delivers makes its own calls: none is routed by the
    // scope of the call being waited for.
    t_inPass = true;
    sys::CallRouter* const router = sys::setRouter(nullptr);
    struct Done {
        sys::CallRouter* router;
        ~Done()
        {
            sys::setRouter(router);
            t_inPass = false;
        }
    } done{router};
    ++t_passes;
    const std::function<void()> pass = t_pass;
    pass();
}

uint64_t waitingPassesSoFar()
{
    return t_passes;
}

}  // namespace platform
