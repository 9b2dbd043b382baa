#include "common/common.h"

#include "platform/window/events.h"

void YieldEvents(int16_t count)
{
    for (int16_t i = 0; i < count; ++i)
        platform::processWaitingEvents();
}
