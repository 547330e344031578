/*
 * Inspects a raw request head before httplib routes it. For a GET of a page whose sound has a
 * reset or silent page fault, it returns the raw reply in place of an answer; every other request
 * falls to normal handling.
 */
#include "tools/sample-service/raw_pages.hpp"

#include "tools/sample-service/catalogue.hpp"
#include "tools/sample-service/paths.hpp"
#include "tools/sample-service/request_log.hpp"

namespace sample_service {

std::optional<RawReply> answer_raw_page(const std::string& head, const StopSignal& stop) {
  const LoggedRequest request = parse_request_head(head);
  const std::string prefix = page_path("");
  // Query and fragment are cut off, so "/sound/1001?wp" still names code 1001.
  const std::string path = request.target.substr(0, request.target.find_first_of("?#"));
  // rfind at position 0 acts as a prefix test.
  if (request.method != "GET" || path.rfind(prefix, 0) != 0) return std::nullopt;
  const std::optional<Sound> sound = find_sound(path.substr(prefix.size()));
  if (!sound || sound->faulty_document != Document::page) return std::nullopt;
  switch (sound->document_fault) {
    case DocumentFault::reset:
      return RawReply{0, false, true};
    case DocumentFault::silent:
      // Blocks the calling thread until `stop` is raised or kPageSilenceLimit passes.
      stop.wait_for(kPageSilenceLimit);
      return RawReply{0, false, false};
    // Other page faults return nullopt and are left to the ordinary answer.
    default:
      return std::nullopt;
  }
}

}  // namespace sample_service
