#pragma once

#include <sys/stat.h>

// What a directory's mode lets the user the program runs for do, without
// asking the system. A walk reads and enters only the folders the user may
// read and enter; most folders say so in their mode, and those are not
// asked about again.
namespace platform {

// Whether the mode bits that apply to the user (the owner's, the group's
// where the user is in the group, else the others') grant both reading and
// entering. False says only that the mode does not: an access list or a
// privilege may still grant it, which only the system can tell.
bool modeLetsUserReadAndEnter(const struct stat& st);

namespace detail {
// Tests that change the process's user take its ids afresh.
void forgetUserIds();
}  // namespace detail

}  // namespace platform
