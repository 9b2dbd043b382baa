// GIO, loaded when the program first needs it: a load that fails for want
// of a descriptor is tried again, so that Launch works again once
// descriptors are free.

#include "platform/drive/gio_library.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace {

TEST(GioLibrary, ALoadWithNoDescriptorFreeIsTriedAgainLater)
{
    if (platform::gioIsLoaded())
        GTEST_SKIP() << "an earlier test in this process loaded GIO";
    // Every descriptor below a small limit taken.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    const bool loadedWithoutDescriptors = platform::loadGio();
    for (int fd : taken)
        close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_FALSE(loadedWithoutDescriptors);
    EXPECT_FALSE(platform::gioIsLoaded());
    EXPECT_TRUE(platform::loadGio());
    EXPECT_TRUE(platform::gioIsLoaded());
}

}  // namespace
