#pragma once

#include "platform/drive/directory.h"
#include "platform/drive/directory_listing.h"

#include <memory>

namespace platform {

// Where a walk opens its subdirectories and reads its directories: by
// itself, on the calling thread, unless a source is set, such as one that
// has done it ahead on other threads. Either way the results are the same:
// what Subdirectory::open and DirectoryListing would give, and the same
// FileErrors at the same calls.
class DirectorySource {
public:
    virtual ~DirectorySource() = default;
    // As Subdirectory::open: null when it is left out.
    virtual std::shared_ptr<const Directory> open(const Subdirectory& subdirectory) = 0;
    // As DirectoryListing, of a directory opened before.
    virtual DirectoryListing read(const std::shared_ptr<const Directory>& directory) = 0;
};

}  // namespace platform
