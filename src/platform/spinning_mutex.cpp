#include "platform/spinning_mutex.h"

namespace platform {

SpinningMutex::SpinningMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

SpinningMutex::~SpinningMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

void SpinningMutex::lock()
{
    pthread_mutex_lock(&m_mutex);
}

void SpinningMutex::unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

bool SpinningMutex::try_lock()
{
    return pthread_mutex_trylock(&m_mutex) == 0;
}

void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace platform
