#pragma once

#include <cstdint>
#include <functional>

// What the heap gave the thread that ran a piece of work, counted by the
// allocator itself, whoever asked: the C library's malloc family, new and
// delete, Qt's containers. This test executable alone counts so.
struct HeapUse {
    int64_t allocations = 0;  // every block given, a reallocation included
    int64_t bytesHeld = 0;    // the bytes given, less those given back
};

// Runs work with the heap watched. Not nested.
HeapUse heapUseOf(const std::function<void()>& work);
