#pragma once

#include <string>

// The nodes that are not ordinary files, for the tests that make sure no
// search reads them; each returns false, with errno set, when the system
// refuses to make one.
bool makeFifo(const std::string& path);
bool makeSocket(const std::string& path);
bool makeCharacterDevice(const std::string& path);  // the numbers of /dev/null
