// Faults that misbehaving sounds put on one of their documents (page, detail record or
// playlist), each a body that does not end cleanly or does not end at all. The cut ones
// send all but the last kDocumentTail bytes, so everything a client looks for (title,
// source, segment lines) has arrived; only the end is missing:
//   cut        the whole Content-Length announced, the bytes but the tail, then the close
//   chunk_cut  chunked, the bytes but the tail in whole chunks, then the close before the
//              final chunk
//   stall      the whole Content-Length announced, the bytes but the tail, then nothing:
//              held until the service stops or kDocumentStallLimit passes, then closed
//   endless    chunked filler that never ends: sent until the client goes, the service
//              stops, kEndlessLimit bytes or kDocumentStallLimit have passed, then the close
//              before any final chunk
// Two more, reset and silent, come before any answer: raw_pages.hpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include <httplib.h>

#include "tools/sample-service/catalogue.hpp"
#include "tools/sample-service/stop_signal.hpp"

namespace sample_service {

inline constexpr std::size_t kDocumentTail = 16;
inline constexpr auto kDocumentStallLimit = std::chrono::minutes(10);
inline constexpr std::uint64_t kEndlessLimit = std::uint64_t{16} << 30;  // 16 GiB

// Answers `body` of type `type` as `document` of `sound`: whole, or with the sound's
// document fault when it applies to that document; `asked` is how often the document has
// been asked for, this request included (it matters to cut_second alone).
void send_document(const Sound& sound, Document document, std::string body,
                   const std::string& type, const StopSignal& stop,
                   httplib::Response& response, std::size_t asked = 1);

}  // namespace sample_service
