#pragma once

#include "platform/drive/file_error.h"

#include <cstdint>
#include <functional>
#include <optional>

// The number of the FileError a call throws, or nothing when it throws none.
inline std::optional<int16_t> errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const platform::FileError& error) {
        return error.number();
    }
    return std::nullopt;
}
