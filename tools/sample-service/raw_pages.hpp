// Page faults that come before any answer, past httplib's framing:
//   reset      the request is read, then the connection is reset: no status line
//   silent     the request is read, then nothing: held until the service stops or
//              kPageSilenceLimit passes, then closed
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "tools/sample-service/recording_server.hpp"
#include "tools/sample-service/stop_signal.hpp"

namespace sample_service {

inline constexpr auto kPageSilenceLimit = std::chrono::minutes(10);

// Answers `head` when it is a GET of the page of a sound whose page fault is reset or
// silent; nullopt for any other request.
std::optional<RawReply> answer_raw_page(const std::string& head, const StopSignal& stop);

}  // namespace sample_service
