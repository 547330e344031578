/*
 * Judges one segment's HTTP answer: is_whole_segment accepts it as complete data, and failure_of
 * describes a rejected one by its status, whether a promised body (2xx but not 206) came short
 * without a content coding, and whether no_answer is anything but not_sent.
 */
#include "app/segment_answer.hpp"

#include "web/response_headers.hpp"
#include "web/transfer_rules.hpp"

bool is_whole_segment(const SegmentAnswer& answer) {
  if (answer.status < 200 || answer.status > 299 || answer.status == 206) return false;
  if (!answer.body_complete || answer.length == 0 || !answer.packets.whole()) return false;
  // With no Content-Length there is nothing to compare, so a complete, unbroken, non-empty body is
  // accepted as it is.
  if (!has_content_length(answer.raw_headers)) return true;
  return content_length(answer.raw_headers) == answer.length;
}

FetchFailure failure_of(const SegmentAnswer& answer) {
  const bool promised = answer.status >= 200 && answer.status <= 299 && answer.status != 206;
  const bool length_met = !has_content_length(answer.raw_headers) ||
                          content_length(answer.raw_headers) == answer.length;
  const bool came_whole = answer.body_complete && length_met && answer.packets.whole();
  const bool coded = has_content_coding(answer.raw_headers.view());
  return {answer.status, promised && !came_whole && !coded,
          answer.no_answer != NoAnswer::not_sent};
}
