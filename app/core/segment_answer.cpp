#include "app/core/segment_answer.hpp"

#include "web/response_headers.hpp"
#include "web/transfer_rules.hpp"

namespace {

// A 2xx status other than 206: the answer promises the segment.
bool promises_segment(int status) { return status >= 200 && status <= 299 && status != 206; }

// The body ended cleanly, with every byte its Content-Length announces (when it has that
// line), as whole packets.
bool came_whole(const SegmentAnswer& answer) {
  const bool length_met = !has_content_length(answer.raw_headers) ||
                          content_length(answer.raw_headers) == answer.length;
  return answer.body_complete && length_met && answer.packets.whole();
}

}  // namespace

bool is_whole_segment(const SegmentAnswer& answer) {
  return promises_segment(answer.status) && answer.length > 0 && came_whole(answer);
}

FetchFailure failure_of(const SegmentAnswer& answer) {
  const bool coded = has_content_coding(answer.raw_headers.view());
  return {answer.status, promises_segment(answer.status) && !came_whole(answer) && !coded,
          answer.no_answer != NoAnswer::not_sent};
}
