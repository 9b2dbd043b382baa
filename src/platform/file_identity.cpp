#include "platform/file_identity.h"

namespace platform {

FileIdentity identityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

FileVersion versionOf(const struct stat& st)
{
    constexpr int64_t NsPerSecond = 1'000'000'000;
    return {static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * NsPerSecond + st.st_mtim.tv_nsec,
            static_cast<int64_t>(st.st_ctim.tv_sec) * NsPerSecond + st.st_ctim.tv_nsec};
}

}  // namespace platform
