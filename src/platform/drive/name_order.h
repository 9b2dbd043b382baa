#pragma once

#include "platform/drive/pause.h"

#include <string>
#include <string_view>
#include <vector>

// The order in which a directory's names are shown: without regard to
// case, ties in byte order, as DOS sorted them.
namespace platform {

// Sorts host names without regard to case, ties in byte order. Plain ASCII
// names compare on their bytes; once a name is not plain, all of them
// compare in DOS form, which orders plain names the same way. A long list
// is sorted in runs with a pause after each, so that sorting a million names
// never holds the window.
void sortNames(std::vector<std::string>& names, const Pause& pause = {});
void sortNames(std::vector<std::string_view>& names, const Pause& pause = {});

}  // namespace platform
