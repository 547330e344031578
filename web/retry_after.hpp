// The wait an answer's Retry-After line asks for, in seconds or as an HTTP date.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// The wait the first Retry-After line (name in any case) of `header_block` asks for: its
// count of seconds (std::chrono::seconds::max() for a count too long to be read), or the
// time from `now` to its HTTP date in any of the date's three forms, rounded up to whole
// seconds (0 s for a date not after `now`). nullopt when the block has no such line or
// its value is neither.
[[nodiscard]] std::optional<std::chrono::seconds> retry_after_wait(
    std::string_view header_block, std::chrono::system_clock::time_point now);
